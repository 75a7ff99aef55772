#include "hosts/fcitx5/fcitx5_client.h"

#include <fcitx-utils/capabilityflags.h>
#include <fcitx-utils/textformatflags.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputpanel.h>
#include <fcitx/text.h>
#include <fcitx/userinterface.h>

#include <algorithm>
#include <vector>

namespace tavo::fe::fcitx5 {

namespace {

// The byte offset of the `characters`-th character of UTF-8 `text` (its end when it has fewer).
std::size_t byteOffset(std::string_view text, long characters) {
    long seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen == characters) return i;
        ++seen;
    }
    return text.size();
}

long characterCount(std::string_view text) {
    return static_cast<long>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// One candidate of the list; a click commits it through the controller.
class TavoCandidateWord final : public fcitx::CandidateWord {
  public:
    TavoCandidateWord(const std::string& text, long globalIndex, std::uint64_t generation,
                      std::weak_ptr<PanelRequests> requests)
        : fcitx::CandidateWord(fcitx::Text(text)),
          globalIndex_(globalIndex),
          generation_(generation),
          requests_(std::move(requests)) {}

    void select(fcitx::InputContext*) const override {
        if (auto requests = requests_.lock()) requests->select(globalIndex_, generation_);
    }

  private:
    long globalIndex_;
    std::uint64_t generation_;
    std::weak_ptr<PanelRequests> requests_;
};

}  // namespace

void Fcitx5TextClient::setMarkedText(std::string_view text, CharacterRange selection,
                                     CharacterRange) {
    if (ic_ == nullptr) return;
    fcitx::Text preedit;
    if (!text.empty()) {
        // Neither fcitx5 nor a client commits this text when the focus leaves: deactivation
        // commits the letters as typed itself, once, and the text shown may be split into
        // syllables.
        preedit.append(std::string(text),
                       fcitx::TextFormatFlags{fcitx::TextFormatFlag::Underline,
                                              fcitx::TextFormatFlag::DontCommit});
        preedit.setCursor(static_cast<int>(byteOffset(text, std::max(0L, selection.location))));
    }
    markedLength_ = characterCount(text);
    // A client that cannot show a preedit in its text gets it in the candidate window.
    fcitx::InputPanel& panel = ic_->inputPanel();
    if (ic_->capabilityFlags().test(fcitx::CapabilityFlag::Preedit)) {
        panel.setClientPreedit(preedit);
        panel.setPreedit(fcitx::Text());
    } else {
        panel.setClientPreedit(fcitx::Text());
        panel.setPreedit(preedit);
    }
    ic_->updatePreedit();
    ic_->updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
}

void Fcitx5TextClient::insertText(std::string_view text, CharacterRange) {
    if (ic_ == nullptr) return;
    // The composition ends before the text lands, so the client never shows both.
    if (markedLength_ > 0) {
        markedLength_ = 0;
        ic_->inputPanel().setClientPreedit(fcitx::Text());
        ic_->inputPanel().setPreedit(fcitx::Text());
        ic_->updatePreedit();
        ic_->updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
    }
    ic_->commitString(std::string(text));
}

CharacterRange Fcitx5TextClient::markedRange() const {
    if (markedLength_ == 0) return {kNotFound, 0};
    return {0, markedLength_};
}

CharacterRange Fcitx5TextClient::selectedRange() const {
    return {markedLength_, 0};
}

Rect Fcitx5TextClient::firstRectForCharacterRange(CharacterRange) const {
    // fcitx5 places its window at the caret itself; the controller's rectangle is not used.
    return {};
}

std::optional<std::string> Fcitx5TextClient::applicationID() const {
    if (ic_ == nullptr || ic_->program().empty()) return std::nullopt;
    return ic_->program();
}

TavoCandidateList::TavoCandidateList(const CandidatePage& page, std::uint64_t generation,
                                     std::weak_ptr<PanelRequests> requests)
    : requests_(std::move(requests)) {
    setPageable(this);
    setCursorMovable(this);
    const std::vector<Candidate>& shown = page.candidates();
    const int count = static_cast<int>(shown.size());
    const int rowSize = std::clamp(page.columns(), 1, 9);
    const int selected = std::clamp(page.selectedIndex(), 0, std::max(0, count - 1));
    const int rowStart = selected / rowSize * rowSize;
    const int rowEnd = std::min(count, rowStart + rowSize);
    for (int i = rowStart; i < rowEnd; ++i) {
        words_.push_back(std::make_unique<TavoCandidateWord>(
            shown[static_cast<std::size_t>(i)].text, page.pageStart() + i, generation, requests_));
        labels_.emplace_back(std::to_string(i - rowStart + 1));
    }
    cursor_ = selected - rowStart;
    hasPrev_ = rowStart > 0 || page.hasPreviousPage();
    hasNext_ = rowEnd < count || page.hasNextPage();
    // The grid goes down the screen; a single row follows the user's own fcitx5 setting.
    if (page.isExpanded()) layout_ = fcitx::CandidateLayoutHint::Vertical;
}

const fcitx::Text& TavoCandidateList::label(int index) const {
    return labels_.at(static_cast<std::size_t>(index));
}

const fcitx::CandidateWord& TavoCandidateList::candidate(int index) const {
    return *words_.at(static_cast<std::size_t>(index));
}

void TavoCandidateList::prev() {
    if (auto requests = requests_.lock()) requests->previousPage();
}

void TavoCandidateList::next() {
    if (auto requests = requests_.lock()) requests->nextPage();
}

void TavoCandidateList::prevCandidate() {
    if (auto requests = requests_.lock()) requests->previousCandidate();
}

void TavoCandidateList::nextCandidate() {
    if (auto requests = requests_.lock()) requests->nextCandidate();
}

void Fcitx5CandidatePanel::withdraw() {
    if (ic_ == nullptr) return;
    ic_->inputPanel().setCandidateList(nullptr);
    ic_->updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
}

void Fcitx5CandidatePanel::send(const CandidatePage& page) {
    if (ic_ == nullptr) return;
    ic_->inputPanel().setCandidateList(
        std::make_unique<TavoCandidateList>(page, generation_(), requests_));
    ic_->updateUserInterface(fcitx::UserInterfaceComponent::InputPanel);
}

}  // namespace tavo::fe::fcitx5
