#pragma once
// What the controller talks to inside one IBus engine: the text client (preedit, commits, caret),
// the candidate panel drawn by the desktop's IBus panel (the lookup table) and the input mode
// shown as an engine property.
#include <ibus.h>

#include <functional>
#include <string>

#include "core/candidate_panel.h"
#include "platform/mode_badge.h"
#include "platform/text_client.h"

namespace tavo::fe::ibus {

// One input context as seen through the engine while it has the focus. The host detaches it when
// the focus leaves; from then on every operation is skipped, as for a client that went away.
class IBusTextClient final : public TextClient {
  public:
    IBusTextClient(IBusEngine* engine, std::string clientName)
        : engine_(engine), clientName_(std::move(clientName)) {}

    void detach() { engine_ = nullptr; }
    bool attached() const { return engine_ != nullptr; }
    // The caret as the client last reported it, already in the controller's coordinates.
    void setCaret(const Rect& caret) { caret_ = caret; }

    void setMarkedText(std::string_view text, CharacterRange selection,
                       CharacterRange replacement) override;
    void insertText(std::string_view text, CharacterRange replacement) override;
    CharacterRange markedRange() const override;
    CharacterRange selectedRange() const override;
    Rect firstRectForCharacterRange(CharacterRange range) const override;
    std::optional<std::string> bundleIdentifier() const override;

  private:
    IBusEngine* engine_;
    std::string clientName_;
    Rect caret_;
    long markedLength_ = 0;
};

// The page as an IBus lookup table, for desktops that draw the candidates themselves. The table
// carries the whole list, a row to a table page, so the desktop's panel shows the selection's row
// and knows whether there is more before and after it; labels are the digits that pick in it.
class LookupTablePanel final : public CandidatePanel {
  public:
    // `engine` outlives the panel.
    explicit LookupTablePanel(IBusEngine* engine) : engine_(engine) {}

    void show(const CandidatePage& page, Rect caret, bool animated) override;
    void hide() override;
    bool isVisible() const override { return visible_; }
    void selectionChanged(const CandidatePage& page) override;

  private:
    void send(const CandidatePage& page);

    IBusEngine* engine_;
    bool visible_ = false;
};

// The input mode as the engine's "InputMode" property, whose symbol the desktop shows as the
// indicator label. The badge's geometry means nothing here.
class PropertyModeBadge final : public ModeBadge {
  public:
    explicit PropertyModeBadge(std::function<void(const std::string&)> publish)
        : publish_(std::move(publish)) {}
    void ensurePanel(double) override {}
    void setContent(const std::string& text, bool, double) override { publish_(text); }
    void setAlpha(double) override {}
    void moveTo(double, double) override {}
    bool isVisible() const override { return false; }
    void show() override {}
    void hide() override {}

  private:
    std::function<void(const std::string&)> publish_;
};

}  // namespace tavo::fe::ibus
