#pragma once
// What the controller talks to inside one fcitx5 input context: the text client (preedit and
// commits) and the candidate panel, which fcitx5 draws (its classic window, the KDE panel, or
// the client itself through its client-side input panel).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcitx/candidatelist.h>
#include <fcitx/text.h>

#include "core/candidate_panel.h"
#include "hosts/framework_panel.h"
#include "platform/text_client.h"

namespace fcitx {
class InputContext;
}

namespace tavo::fe::fcitx5 {

// One input context. The host detaches it when the context goes away or tavo leaves it; from
// then on every operation is skipped, as for a client that went away.
class Fcitx5TextClient final : public TextClient {
  public:
    explicit Fcitx5TextClient(fcitx::InputContext* ic) : ic_(ic) {}

    void detach() { ic_ = nullptr; }

    void setMarkedText(std::string_view text, CharacterRange selection,
                       CharacterRange replacement) override;
    void insertText(std::string_view text, CharacterRange replacement) override;
    CharacterRange markedRange() const override;
    CharacterRange selectedRange() const override;
    Rect firstRectForCharacterRange(CharacterRange range) const override;
    std::optional<std::string> applicationID() const override;

  private:
    fcitx::InputContext* ic_;
    long markedLength_ = 0;
};

// What fcitx5's candidate window may ask of the composition behind the list it shows: its page
// buttons, its mouse wheel and a click on a candidate. A list stays on screen (and in a UI's
// hands) a moment after the composition moved on, so each request names the composition it was
// made for and is dropped when that is over.
class PanelRequests {
  public:
    virtual ~PanelRequests() = default;
    virtual void previousPage() = 0;
    virtual void nextPage() = 0;
    virtual void previousCandidate() = 0;
    virtual void nextCandidate() = 0;
    // The candidate at `globalIndex` of the whole list was clicked in the list made for the
    // composition `generation`.
    virtual void select(long globalIndex, std::uint64_t generation) = 0;
};

// The page as an fcitx5 candidate list, a row to an fcitx5 page: the list holds the row that
// holds the selection, labelled with the digits that pick in it, and says whether there are rows
// before and after it (in the page or on the pages around it). Only the page is ever converted,
// so the list holds no more than it shows. Page and cursor moves made in fcitx5's window go to
// the controller, which owns them.
class TavoCandidateList final : public fcitx::CandidateList,
                                public fcitx::PageableCandidateList,
                                public fcitx::CursorMovableCandidateList {
  public:
    TavoCandidateList(const CandidatePage& page, std::uint64_t generation,
                      std::weak_ptr<PanelRequests> requests);

    const fcitx::Text& label(int index) const override;
    const fcitx::CandidateWord& candidate(int index) const override;
    int size() const override { return static_cast<int>(words_.size()); }
    int cursorIndex() const override { return cursor_; }
    fcitx::CandidateLayoutHint layoutHint() const override { return layout_; }

    bool hasPrev() const override { return hasPrev_; }
    bool hasNext() const override { return hasNext_; }
    void prev() override;
    void next() override;
    // A row with rows before it was reached by moving on.
    bool usedNextBefore() const override { return hasPrev_; }
    void prevCandidate() override;
    void nextCandidate() override;

  private:
    std::weak_ptr<PanelRequests> requests_;
    std::vector<std::unique_ptr<fcitx::CandidateWord>> words_;
    std::vector<fcitx::Text> labels_;
    int cursor_ = 0;
    bool hasPrev_ = false;
    bool hasNext_ = false;
    fcitx::CandidateLayoutHint layout_ = fcitx::CandidateLayoutHint::NotSet;
};

// Sets and clears the candidate list of one input context.
class Fcitx5CandidatePanel final : public FrameworkPanel {
  public:
    // `generation` tells which composition a page belongs to.
    Fcitx5CandidatePanel(fcitx::InputContext* ic, std::function<std::uint64_t()> generation,
                         std::weak_ptr<PanelRequests> requests)
        : ic_(ic), generation_(std::move(generation)), requests_(std::move(requests)) {}

    void detach() { ic_ = nullptr; }

  private:
    void send(const CandidatePage& page) override;
    void withdraw() override;

    fcitx::InputContext* ic_;
    std::function<std::uint64_t()> generation_;
    std::weak_ptr<PanelRequests> requests_;
};

}  // namespace tavo::fe::fcitx5
