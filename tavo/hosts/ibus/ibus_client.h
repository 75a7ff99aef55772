#pragma once
// What the controller talks to inside one IBus engine: the text client (preedit, commits, caret),
// the candidate panel drawn by the desktop's IBus panel (the lookup table) and the input mode
// shown as an engine property.
#include <ibus.h>

#include <functional>
#include <string>

#include "core/candidate_panel.h"
#include "hosts/framework_panel.h"
#include "platform/mode_badge.h"
#include "platform/text_client.h"

namespace tavo::fe::ibus {

// One input context as seen through the engine while it has the focus. The host detaches it when
// the focus leaves; from then on every operation is skipped, as for a client that went away.
//
// When the focus leaves, the daemon (or a client that commits its own preedit) puts the preedit
// into the document as it stands, and only then tells the engine: by that time the engine has
// been moved to another context, so nothing it commits reaches the field that lost the focus.
// Ending a composition there means inserting the letters as typed, once; so the preedit is those
// letters (`typed`), not the text shown with syllable marks, and it is sent in the mode that the
// daemon commits.
class IBusTextClient final : public TextClient {
  public:
    IBusTextClient(IBusEngine* engine, std::string clientName, std::function<std::string()> typed)
        : engine_(engine), clientName_(std::move(clientName)), typed_(std::move(typed)) {}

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
    std::optional<std::string> applicationID() const override;

  private:
    IBusEngine* engine_;
    std::string clientName_;
    std::function<std::string()> typed_;
    Rect caret_;
    long markedLength_ = 0;
};

// The page as an IBus lookup table, for desktops that draw the candidates themselves. The table
// carries the page, a row to a table page, so the desktop's panel shows the selection's row and
// knows whether there is more before and after it; labels are the digits that pick in it.
class LookupTablePanel final : public FrameworkPanel {
  public:
    // `engine` outlives the panel.
    explicit LookupTablePanel(IBusEngine* engine) : engine_(engine) {}

  private:
    void send(const CandidatePage& page) override;
    void withdraw() override;

    IBusEngine* engine_;
};

// The input mode as the engine's "InputMode" property, whose symbol the desktop shows as the
// indicator label, and, where tavo can place a window of its own (X11), the badge window too:
// every call goes on to `window` when there is one.
class PropertyModeBadge final : public ModeBadge {
  public:
    PropertyModeBadge(std::function<void(const std::string&)> publish, ModeBadge* window)
        : publish_(std::move(publish)), window_(window) {}
    void ensurePanel(double side) override {
        if (window_) window_->ensurePanel(side);
    }
    void setContent(const std::string& text, bool english, double fontSize) override {
        publish_(text);
        if (window_) window_->setContent(text, english, fontSize);
    }
    void setAlpha(double alpha) override {
        if (window_) window_->setAlpha(alpha);
    }
    void moveTo(double x, double y) override {
        if (window_) window_->moveTo(x, y);
    }
    bool isVisible() const override { return window_ && window_->isVisible(); }
    void show() override {
        if (window_) window_->show();
    }
    void hide() override {
        if (window_) window_->hide();
    }

  private:
    std::function<void(const std::string&)> publish_;
    ModeBadge* window_;
};

}  // namespace tavo::fe::ibus
