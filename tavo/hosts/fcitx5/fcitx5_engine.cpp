/*
 * Runs tavo as an fcitx5 engine add-on: the engine owns one session and, through a property
 * factory, gives each input context a TavoState that holds its own controller, text client,
 * candidate panel, key translator and release filter. fcitx5 calls the engine's key, activate,
 * deactivate and reset hooks, which look up that context's state and pass the call on. Clicks and
 * page moves in fcitx5's candidate window come back through the state's Requests object to the
 * controller. The mode and menu actions live in fcitx5's status area, and the menu items start the
 * separate `tavo` program.
 */
#include "hosts/fcitx5/fcitx5_engine.h"

#include <dlfcn.h>

#include <fcitx-utils/capabilityflags.h>
#include <fcitx-utils/misc.h>
#include <fcitx/addonfactory.h>
#include <fcitx/addonmanager.h>
#include <fcitx/event.h>
#include <fcitx/inputcontext.h>
#include <fcitx/inputcontextmanager.h>
#include <fcitx/instance.h>
#include <fcitx/statusarea.h>
#include <fcitx/userinterface.h>
#include <fcitx/userinterfacemanager.h>

#include <system_error>
#include <utility>

#include "hosts/fcitx5/fcitx5_event_loop.h"

namespace tavo::fe::fcitx5 {

namespace fs = std::filesystem;

namespace {

// Passed as the replacement each time the composition is cleared with empty marked text.
constexpr CharacterRange kNoReplacement{kNotFound, 0};

// The add-on's own library file.
fs::path addonLibrary() {
    // dladdr on the address of this very function names the shared object that holds it; on
    // failure the empty path makes findProgram skip the neighbouring lookup.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&addonLibrary), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return fs::path(info.dli_fname);
}

// The `tavo` program of the same installation: found from the add-on's own folder when the
// installation was moved (a staging folder, another prefix), else where it was installed.
fs::path findProgram(const fs::path& library) {
    // The error_code form keeps is_regular_file from throwing; an error counts as not found.
    std::error_code ec;
    if (!library.empty()) {
        // lexically_normal folds any ".." segments of the relative path into a plain path.
        const fs::path beside =
            (library.parent_path() / TAVO_FCITX5_PROGRAM_FROM_ADDON).lexically_normal();
        if (fs::is_regular_file(beside, ec)) return beside;
    }
    return fs::path(TAVO_FCITX5_INSTALLED_PROGRAM);
}

std::string menuTitle(MenuAction action) {
    // A default-built InputMenu is made only to read its titles, so these menu items carry the
    // same wording; an action missing from it yields an empty title.
    for (const MenuItem& item : InputMenu(InputMenu::Actions{}).items()) {
        if (item.action == action) return item.title;
    }
    return {};
}

}  // namespace

// ---- The mode action ----

std::string ModeAction::shortText(fcitx::InputContext*) const {
    return engine_.modeSymbol();
}

std::string ModeAction::longText(fcitx::InputContext*) const {
    // "EN" is exactly what modeSymbol returns in English mode.
    return engine_.modeSymbol() == "EN" ? "英文" : "中文";
}

void ModeAction::activate(fcitx::InputContext*) {
    engine_.toggleMode();
}

// ---- One input context ----

class TavoState::Requests final : public PanelRequests {
  public:
    explicit Requests(TavoState& state) : state_(state) {}

    // In the grid a row is one of fcitx5's pages.
    void previousPage() override {
        TavoInputController& c = *state_.controller_;
        if (c.isExpanded()) {
            c.moveSelection(CandidateDirection::up);
        } else {
            c.pageUp();
        }
    }
    void nextPage() override {
        TavoInputController& c = *state_.controller_;
        if (c.isExpanded()) {
            c.moveSelection(CandidateDirection::down);
        } else {
            c.pageDown();
        }
    }
    void previousCandidate() override {
        state_.controller_->moveSelection(CandidateDirection::left);
    }
    void nextCandidate() override { state_.controller_->moveSelection(CandidateDirection::right); }
    void select(long globalIndex, std::uint64_t generation) override {
        TavoInputController& c = *state_.controller_;
        // A click from a list made for an older composition, or after the composition ended, is
        // dropped.
        if (generation != c.compositionGeneration() || !c.isComposing()) return;
        // Turns the index over the whole list into one on the current page: page 2 with page size
        // 9 starts at 18, so global index 20 selects candidate 2.
        const long pageStart = static_cast<long>(c.currentPage()) * c.effectivePageSize();
        c.selectCandidateOnPage(static_cast<int>(globalIndex - pageStart));
    }

  private:
    TavoState& state_;
};

// The controller is built last, from the panel and client already made; the generation lambda
// reads controller_ only when called, after construction. requests_ is shared so candidate lists
// can hold it weakly.
TavoState::TavoState(TavoEngine& engine, fcitx::InputContext& ic)
    : ic_(ic),
      requests_(std::make_shared<Requests>(*this)),
      client_(std::make_shared<Fcitx5TextClient>(&ic)),
      panel_(
          &ic, [this] { return controller_->compositionGeneration(); }, requests_),
      controller_(std::make_unique<TavoInputController>(engine.services(), panel_, client_)) {}

TavoState::~TavoState() {
    // The input context is going away (or tavo is unloaded): nothing more reaches it, and lists
    // still in fcitx5's hands no longer reach the controller.
    requests_.reset();
    // Detached before the controller goes, so whatever it sends while being torn down is skipped
    // instead of reaching a context that may be gone.
    client_->detach();
    panel_.detach();
    controller_.reset();
}

bool TavoState::secret() const {
    // Either flag, password or sensitive, makes the field secret.
    return ic_.capabilityFlags().testAny(
        fcitx::CapabilityFlags{fcitx::CapabilityFlag::Password, fcitx::CapabilityFlag::Sensitive});
}

void TavoState::keyEvent(fcitx::KeyEvent& event) {
    // Secret fields: nothing reaches the controller, so nothing reaches the engine, the log or
    // the selection records. fcitx5 itself hands password fields to a keyboard layout; this
    // covers the other sensitive fields and a field that turned secret mid-composition.
    if (secret()) {
        if (controller_->isComposing()) {
            // The marked text is cleared first so the typed letters do not stay in the field when
            // the controller forgets them.
            client_->setMarkedText("", {0, 0}, kNoReplacement);
            controller_->resetState();
        }
        return;
    }
    // The raw key is translated, not the key fcitx5 may have already changed.
    const fcitx::Key raw = event.rawKey();
    const Fcitx5Key key{static_cast<std::uint32_t>(raw.sym()), raw.states().toInteger(),
                        static_cast<std::uint32_t>(raw.code()), event.isRelease()};
    const KeyEvent translated = translator_.translate(key);
    // Releases other than modifier changes never reach the controller; the release filter, fed
    // below with whether each press was consumed, decides whether fcitx5 swallows the release.
    if (key.release && translated.kind != KeyEventKind::flagsChanged) {
        if (releases_.released(releaseId(key))) event.filterAndAccept();
        return;
    }
    const bool consumed = controller_->handle(translated, client_);
    // Only key-down events are recorded as presses.
    if (translated.kind == KeyEventKind::keyDown) releases_.pressed(releaseId(key), consumed);
    if (consumed) event.filterAndAccept();
}

void TavoState::activate() {
    // Translator and release state from an earlier focus are dropped so a stale modifier or press
    // does not carry over.
    translator_.reset();
    releases_.clear();
    controller_->activateServer(client_);
}

void TavoState::deactivate(bool becameSecret) {
    if (becameSecret && controller_->isComposing()) {
        // The letters would land in a password field.
        client_->setMarkedText("", {0, 0}, kNoReplacement);
        controller_->resetState();
    }
    controller_->deactivateServer(client_);
    translator_.reset();
    releases_.clear();
}

void TavoState::reset() {
    if (controller_->isComposing()) {
        client_->setMarkedText("", {0, 0}, kNoReplacement);
        controller_->resetState();
    }
    // The panel is hidden even when nothing was composing.
    panel_.hide();
}

// ---- The add-on ----

TavoEngine::TavoEngine(fcitx::Instance* instance)
    : instance_(instance),
      program_(findProgram(addonLibrary())),
      session_(std::make_unique<Session>(true,
                                         std::make_unique<Fcitx5EventLoop>(instance->eventLoop()),
                                         InstalledUserPaths(program_))),
      badge_([this] { modeChanged(); }),
      modeAction_(*this),
      factory_([this](fcitx::InputContext& ic) { return new TavoState(*this, ic); }) {
    session_->logger->log("🚀 main started, bundle: " + addonLibrary().string());
    tellWhenTheDatabaseIsUnusable(*session_);
    // fcitx5 shows the badge's news in its status area, so the indicator needs no screen.
    modeIndicator_ = std::make_unique<ModeIndicator>(session_->loop, badge_, *session_->preferences,
                                                     [] { return std::nullopt; });

    // Each action is registered with the user interface manager under its name before it is added
    // to a menu or status area.
    fcitx::UserInterfaceManager& ui = instance_->userInterfaceManager();
    modeAction_.registerAction("tavo-mode", &ui);
    menuAction_.setShortText("tavo");
    menuAction_.setIcon("tavo");
    menuAction_.setMenu(&menu_);
    menuAction_.registerAction("tavo-menu", &ui);
    // The menu entries in display order; the separator has no handler, which is how the loop below
    // tells it apart.
    const struct {
        fcitx::SimpleAction& action;
        const char* name;
        std::string title;
        std::function<void(fcitx::InputContext*)> run;
    } items[] = {
        {preferencesAction_, "tavo-preferences", menuTitle(MenuAction::showPreferencesWindow),
         [this](fcitx::InputContext*) { startTavo("--preferences"); }},
        {dictionaryAction_, "tavo-dictionary-manager", "词库管理…",
         [this](fcitx::InputContext*) { startTavo("--dictionary-manager"); }},
        {separatorAction_, "tavo-separator", "", nullptr},
        {logFolderAction_, "tavo-log-folder", menuTitle(MenuAction::openLogFolder),
         [this](fcitx::InputContext* ic) {
             // fcitx5 may activate a menu item without a context; only a context's controller can
             // open the log folder.
             if (ic != nullptr) state(ic)->performMenu(MenuAction::openLogFolder);
         }},
    };
    for (const auto& item : items) {
        if (item.run) {
            item.action.setShortText(item.title);
            item.action.connect<fcitx::SimpleAction::Activated>(item.run);
        } else {
            item.action.setSeparator(true);
        }
        item.action.registerAction(item.name, &ui);
        menu_.addAction(&item.action);
    }
    // From here fcitx5 builds a TavoState through factory_ for each input context.
    instance_->inputContextManager().registerProperty("tavo-state", &factory_);
    // As the session read it a moment ago.
    preferencesStamp_ = preferencesWritten();
    session_->logger->log("fcitx5 engine ready");
}

TavoEngine::~TavoEngine() {
    session_->logger->log("fcitx5 add-on ending");
    // Every input context's state goes first: each controller flushes what was learned.
    factory_.unregister();
}

TavoInputController::Services TavoEngine::services() {
    // The session's services plus this host's indicator and a preferences opener that starts the
    // separate program, since no Qt window can run in fcitx5's process.
    TavoInputController::Services s = session_->services();
    s.modeIndicator = modeIndicator_.get();
    s.showPreferencesWindow = [this] { startTavo("--preferences"); };
    return s;
}

TavoState* TavoEngine::state(fcitx::InputContext* ic) {
    // Returns the TavoState the factory made for this context.
    return ic->propertyFor(&factory_);
}

void TavoEngine::keyEvent(const fcitx::InputMethodEntry&, fcitx::KeyEvent& event) {
    state(event.inputContext())->keyEvent(event);
}

void TavoEngine::activate(const fcitx::InputMethodEntry&, fcitx::InputContextEvent& event) {
    // The preferences window runs apart, and its user comes back to a text field afterwards.
    refreshPreferences();
    fcitx::InputContext* ic = event.inputContext();
    state(ic)->activate();
    // The two actions are put into the context's status area each time tavo becomes active there.
    ic->statusArea().addAction(fcitx::StatusGroup::InputMethod, &modeAction_);
    ic->statusArea().addAction(fcitx::StatusGroup::InputMethod, &menuAction_);
}

void TavoEngine::deactivate(const fcitx::InputMethodEntry&, fcitx::InputContextEvent& event) {
    bool becameSecret = false;
    // Only a switch event carries a reason; a switch caused by changed capabilities is treated as
    // the field turning secret.
    if (event.type() == fcitx::EventType::InputContextSwitchInputMethod) {
        becameSecret = static_cast<fcitx::InputContextSwitchInputMethodEvent&>(event).reason() ==
                       fcitx::InputMethodSwitchedReason::CapabilityChanged;
    }
    state(event.inputContext())->deactivate(becameSecret);
}

void TavoEngine::reset(const fcitx::InputMethodEntry&, fcitx::InputContextEvent& event) {
    state(event.inputContext())->reset();
}

void TavoEngine::reloadConfig() {
    // The stamp is taken with the reload so the next activate does not read the same file again.
    preferencesStamp_ = preferencesWritten();
    session_->preferences->reload();
}

std::optional<fs::file_time_type> TavoEngine::preferencesWritten() const {
    // Gives nullopt when there is no preferences file or its time cannot be read; two nullopts
    // compare equal, so refreshPreferences then never reloads.
    const std::optional<fs::path>& file = session_->preferences->jsonURL();
    if (!file) return std::nullopt;
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(*file, ec);
    if (ec) return std::nullopt;
    return written;
}

void TavoEngine::refreshPreferences() {
    const std::optional<fs::file_time_type> stamp = preferencesWritten();
    // Reloads only when the file's write time differs from the one last seen, e.g. after the
    // preferences window saved.
    if (stamp == preferencesStamp_) return;
    preferencesStamp_ = stamp;
    session_->preferences->reload();
}

std::string TavoEngine::modeSymbol() const {
    return session_->preferences->englishMode() ? "EN" : "中";
}

void TavoEngine::toggleMode() {
    // The mode is stored in the session's preferences, so one toggle applies to every input
    // context.
    Preferences& preferences = *session_->preferences;
    const bool english = !preferences.englishMode();
    preferences.setEnglishMode(english);
    modeIndicator_->show(english ? "EN" : "中", english);
    session_->logger->log(std::string("模式切换 → ") + (english ? "英文" : "中文"));
}

void TavoEngine::modeChanged() {
    // Returning true keeps foreachFocused going, so every focused context refreshes its mode
    // action and status area.
    instance_->inputContextManager().foreachFocused([this](fcitx::InputContext* ic) {
        modeAction_.update(ic);
        ic->updateUserInterface(fcitx::UserInterfaceComponent::StatusArea);
        return true;
    });
}

void TavoEngine::startTavo(const std::string& option) {
    session_->logger->log("starting " + program_.string() + " " + option);
    // The program path was fixed at construction; the process runs on its own, apart from fcitx5.
    fcitx::startProcess({program_.string(), option});
}

}  // namespace tavo::fe::fcitx5

namespace {

class TavoEngineFactory final : public fcitx::AddonFactory {
  public:
    fcitx::AddonInstance* create(fcitx::AddonManager* manager) override {
        // Each add-on instance gets an engine built on the manager's fcitx5 instance.
        return new tavo::fe::fcitx5::TavoEngine(manager->instance());
    }
};

}  // namespace

// Exports the factory as the add-on's entry point for fcitx5's loader.
FCITX_ADDON_FACTORY(TavoEngineFactory)
