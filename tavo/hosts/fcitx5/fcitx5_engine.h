#pragma once
// tavo as an fcitx5 input method: an engine add-on that fcitx5 loads into its own process. One
// session (engine, preferences, logs) serves every input context; each input context that types
// with tavo gets its own controller. Qt does not run in fcitx5's process, so the management
// windows are the `tavo` program's, started on demand.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <fcitx/action.h>
#include <fcitx/inputcontextproperty.h>
#include <fcitx/inputmethodengine.h>
#include <fcitx/menu.h>

#include "core/input_menu.h"
#include "core/mode_indicator.h"
#include "hosts/fcitx5/fcitx5_client.h"
#include "hosts/fcitx5/fcitx5_key_translation.h"
#include "hosts/session.h"

namespace fcitx {
class Instance;
}

namespace tavo::fe::fcitx5 {

class TavoEngine;

// The 中/EN action in the input method's part of fcitx5's status area. The mode belongs to the
// whole session, as under IBus.
class ModeAction final : public fcitx::Action {
  public:
    explicit ModeAction(TavoEngine& engine) : engine_(engine) {}
    std::string shortText(fcitx::InputContext*) const override;
    std::string longText(fcitx::InputContext*) const override;
    std::string icon(fcitx::InputContext*) const override { return ""; }
    void activate(fcitx::InputContext* ic) override;

  private:
    TavoEngine& engine_;
};

// The mode indicator's badge: fcitx5 shows the mode in its status area and input method label,
// so a change updates those instead of a window of tavo's own.
class StatusAreaBadge final : public ModeBadge {
  public:
    explicit StatusAreaBadge(std::function<void()> changed) : changed_(std::move(changed)) {}
    void ensurePanel(double) override {}
    void setContent(const std::string&, bool, double) override { changed_(); }
    void setAlpha(double) override {}
    void moveTo(double, double) override {}
    bool isVisible() const override { return false; }
    void show() override {}
    void hide() override {}

  private:
    std::function<void()> changed_;
};

// What tavo keeps for one input context.
class TavoState final : public fcitx::InputContextProperty {
  public:
    TavoState(TavoEngine& engine, fcitx::InputContext& ic);
    ~TavoState() override;

    void keyEvent(fcitx::KeyEvent& event);
    void activate();
    // Commits the letters as typed, once, unless the context just became a secret field.
    void deactivate(bool becameSecret);
    // The client moved the caret or cleared the field: the composition ends without a commit.
    void reset();
    void performMenu(MenuAction action) { controller_->menu().perform(action); }

  private:
    class Requests;
    bool secret() const;

    fcitx::InputContext& ic_;
    std::shared_ptr<Requests> requests_;
    std::shared_ptr<Fcitx5TextClient> client_;
    Fcitx5CandidatePanel panel_;
    KeyTranslator translator_;
    ReleaseFilter releases_;
    // Last: it is torn down (and flushes) while the panel and the client still exist.
    std::unique_ptr<TavoInputController> controller_;
};

class TavoEngine final : public fcitx::InputMethodEngineV2 {
  public:
    // `instance` outlives the engine.
    explicit TavoEngine(fcitx::Instance* instance);
    ~TavoEngine() override;

    void keyEvent(const fcitx::InputMethodEntry& entry, fcitx::KeyEvent& event) override;
    void activate(const fcitx::InputMethodEntry& entry, fcitx::InputContextEvent& event) override;
    void deactivate(const fcitx::InputMethodEntry& entry, fcitx::InputContextEvent& event) override;
    void reset(const fcitx::InputMethodEntry& entry, fcitx::InputContextEvent& event) override;
    // fcitx5's "reload configuration" (its tools, or `fcitx5-remote -r`).
    void reloadConfig() override;
    std::string subModeLabelImpl(const fcitx::InputMethodEntry&, fcitx::InputContext&) override {
        return modeSymbol();
    }

    Session& session() { return *session_; }
    // The controller's services, with what this host adds.
    TavoInputController::Services services();
    std::string modeSymbol() const;
    void toggleMode();

  private:
    TavoState* state(fcitx::InputContext* ic);
    // Reads the preferences again when the preferences window (another process) saved them.
    void refreshPreferences();
    std::optional<std::filesystem::file_time_type> preferencesWritten() const;
    void modeChanged();
    void addMenu(fcitx::InputContext* ic);
    void startTavo(const std::string& option);

    fcitx::Instance* instance_;
    // The `tavo` program installed beside the add-on; its resources are the add-on's too.
    std::filesystem::path program_;
    std::unique_ptr<Session> session_;
    std::optional<std::filesystem::file_time_type> preferencesStamp_;
    StatusAreaBadge badge_;
    std::unique_ptr<ModeIndicator> modeIndicator_;
    ModeAction modeAction_;
    fcitx::SimpleAction menuAction_;
    fcitx::Menu menu_;
    fcitx::SimpleAction preferencesAction_;
    fcitx::SimpleAction dictionaryAction_;
    fcitx::SimpleAction separatorAction_;
    fcitx::SimpleAction logFolderAction_;
    // Last: unregistering it ends every input context's state (each controller flushes) while
    // the session is still there.
    fcitx::FactoryFor<TavoState> factory_;
};

}  // namespace tavo::fe::fcitx5
