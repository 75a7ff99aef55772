#include "hosts/ibus/ibus_host.h"

#include <glib-unix.h>
#include <ibus.h>

#include <QApplication>
#include <QScreen>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/mode_indicator.h"
#include "hosts/ibus/caret_search.h"
#include "hosts/ibus/ibus_client.h"
#include "hosts/ibus/ibus_key_translation.h"
#include "hosts/session.h"
#include "qt/management_windows.h"
#include "qt/mode_badge_view.h"
#include "qt/qt_candidate_panel.h"
#include "qt/qt_dialogs.h"
#include "qt/qt_platform.h"

namespace tavo::fe::ibus {

namespace {

constexpr const char* kEngineName = "tavo";
// The bus name the component declares; the daemon waits for it when it starts the program.
constexpr const char* kComponentName = "org.freedesktop.IBus.Tavo";
constexpr const char* kModeProperty = "InputMode";
constexpr const char* kMenuPropertyPrefix = "menu.";
constexpr const char* kDictionaryManagerProperty = "dictionary-manager";
constexpr const char* kDictionaryManagerTitle = "词库管理…";
// Where candidates are shown: "window" (our panel at the caret, X11 only) or "ibus" (the lookup
// table the desktop's IBus panel draws). Absent: the window on X11, the lookup table elsewhere,
// because other sessions do not let a client place a window at the caret.
constexpr const char* kPanelPreference = "tavo.candidatePanel";

struct Host {
    explicit Host(Session& s) : session(s) {}
    Session& session;
    IBusBus* bus = nullptr;
    std::string exitReason;
    int engines = 0;
    // The Qt side: main loop, windows, and what the panel window needs.
    ManagementWindows* windows = nullptr;
    QtAlerts alerts;
    QtScreens screens;
    QtTextMeasurer measurer;
    SystemAppearance* appearance = nullptr;
    // Only where tavo can place windows of its own (X11): elsewhere the desktop places the
    // lookup table, and the mode property is the only indicator.
    std::unique_ptr<CaretSearch> caretSearch;
    std::unique_ptr<ModeBadgeView> badgeWindow;

    static bool onX11() { return QGuiApplication::platformName() == "xcb"; }
    bool useWindowPanel() const {
        const std::optional<std::string> choice =
            session.preferences->stringForKey(kPanelPreference);
        if (choice == std::string("ibus")) return false;
        return onX11();
    }
};

Host* gHost = nullptr;

// One engine object: the daemon moves it from input context to input context (global engine),
// so a focus change deactivates the controller and activates it again with a new client.
class EngineState {
  public:
    explicit EngineState(IBusEngine* engine)
        : engine_(engine),
          panel_(makePanel()),
          badge_([this](const std::string& symbol) { publishMode(symbol); },
                 gHost->badgeWindow.get()),
          modeIndicator_(gHost->session.loop, badge_, *gHost->session.preferences,
                         [] { return gHost->badgeWindow ? mainVisibleFrame() : std::nullopt; }) {
        TavoInputController::Services services = gHost->session.services();
        services.modeIndicator = &modeIndicator_;
        // The caret search places our own panel; the desktop places its lookup table itself.
        if (gHost->caretSearch && gHost->useWindowPanel()) {
            services.cursorLocator = &gHost->caretSearch->locator();
            services.appDetector = &gHost->caretSearch->detector();
        }
        services.alerts = &gHost->alerts;
        services.showPreferencesWindow = [] { gHost->windows->openPreferences(); };
        services.uninstall = [] { gHost->windows->uninstall(gHost->session.paths); };
        controller_ = std::make_unique<TavoInputController>(services, *panel_, nullptr);
    }

    ~EngineState() {
        if (client_) client_->detach();
    }

    gboolean processKey(guint keyval, guint keycode, guint state) {
        const IBusKey key{keyval, keycode, state};
        // Secret fields: nothing reaches the controller, so nothing reaches the engine, the log
        // or the selection records.
        if (secret_ || !client_) return FALSE;
        const KeyEvent event = translator_.translate(key);
        if (isRelease(key) && event.kind != KeyEventKind::flagsChanged) {
            return releases_.released(keycode) ? TRUE : FALSE;
        }
        const bool consumed = controller_->handle(event, client_);
        if (event.kind == KeyEventKind::keyDown) releases_.pressed(keycode, consumed);
        return consumed ? TRUE : FALSE;
    }

    void focusIn(const std::string& path, const std::string& clientName) {
        if (client_ && (path == contextPath_ || contextPath_.empty())) {
            // The id of the context focused a moment ago, delivered late.
            contextPath_ = path;
            return;
        }
        if (client_) focusOut();
        contextPath_ = path;
        // The daemon's own context while nothing has the focus: nothing to type into.
        if (clientName == "fake") return;
        client_ = std::make_shared<IBusTextClient>(engine_, clientName,
                                                   [this] { return controller_->buffer(); });
        client_->setCaret(caret_);
        controller_->activateServer(client_);
        registerProperties();
    }

    void focusOut() {
        if (!client_) return;
        // The daemon (or the client) has already put the preedit, the letters as typed, into the
        // document; the engine is in another context by now, so the controller's own insert is
        // skipped.
        client_->detach();
        controller_->deactivateServer(client_);
        client_.reset();
        contextPath_.clear();
        translator_.reset();
    }

    void reset() {
        // The client drops the preedit itself; the composition ends without a commit.
        if (controller_->isComposing()) controller_->resetState();
        panel_->hide();
    }

    void setCursorLocation(int x, int y, int w, int h) {
        // The daemon's context reports 0,0,0,0; the caret search rejects that as unknown. The
        // client reports device pixels in root coordinates; Qt places windows in logical ones.
        const QScreen* primary = QGuiApplication::primaryScreen();
        const double ratio = primary != nullptr ? primary->devicePixelRatio() : 1.0;
        const QRect g = primary != nullptr ? primary->geometry() : QRect();
        caret_ =
            (x == 0 && y == 0 && w == 0 && h == 0)
                ? Rect{}
                : rootToYUp({x / ratio, y / ratio, w / ratio, h / ratio},
                            {double(g.x()), double(g.y()), double(g.width()), double(g.height())});
        if (client_) client_->setCaret(caret_);
    }

    void setContentType(guint purpose) {
        const bool secret =
            purpose == IBUS_INPUT_PURPOSE_PASSWORD || purpose == IBUS_INPUT_PURPOSE_PIN;
        if (secret && !secret_ && controller_->isComposing()) {
            if (client_) client_->setMarkedText("", {0, 0}, {kNotFound, 0});
            controller_->resetState();
        }
        secret_ = secret;
    }

    void pageUp() { controller_->pageUp(); }
    void pageDown() { controller_->pageDown(); }
    void cursorUp() {
        controller_->moveSelection(controller_->isExpanded() ? CandidateDirection::up
                                                             : CandidateDirection::left);
    }
    void cursorDown() {
        controller_->moveSelection(controller_->isExpanded() ? CandidateDirection::down
                                                             : CandidateDirection::right);
    }
    void candidateClicked(guint index) {
        controller_->selectCandidateOnPage(
            pageIndexOfClick(controller_->selectedIndex(), controller_->pageColumns(), index));
    }

    void propertyActivate(const std::string& name) {
        if (name == kDictionaryManagerProperty) {
            gHost->windows->openDictionaryManager();
            return;
        }
        if (name == kModeProperty) {
            Preferences& prefs = *gHost->session.preferences;
            prefs.setEnglishMode(!prefs.englishMode());
            publishMode(prefs.englishMode() ? "EN" : "中");
            return;
        }
        if (name.rfind(kMenuPropertyPrefix, 0) != 0) return;
        const std::vector<MenuItem> items = controller_->menu().items();
        const std::size_t index = std::stoul(name.substr(std::string(kMenuPropertyPrefix).size()));
        if (index < items.size()) controller_->menu().perform(items[index].action);
    }

  private:
    std::unique_ptr<CandidatePanel> makePanel() {
        if (gHost->useWindowPanel()) {
            return std::make_unique<QtCandidatePanel>(
                *gHost->appearance, gHost->screens, gHost->measurer,
                [](std::string_view line) { gHost->session.logger->log(line); },
                [] {
                    return gHost->session.preferences->stringForKey(prefkey::appearance)
                        .value_or("system");
                },
                [this](int index) { controller_->selectCandidateOnPage(index); });
        }
        return std::make_unique<LookupTablePanel>(engine_);
    }

    void registerProperties() {
        IBusPropList* list = ibus_prop_list_new();
        ibus_prop_list_append(list, modeProperty(currentModeSymbol()));
        const std::vector<MenuItem> items = controller_->menu().items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool separator = items[i].isSeparator();
            ibus_prop_list_append(list, menuProperty(kMenuPropertyPrefix + std::to_string(i),
                                                     separator, items[i].title));
            // The dictionary manager is a window of this process, beside the preferences.
            if (items[i].action == MenuAction::showPreferencesWindow) {
                ibus_prop_list_append(
                    list, menuProperty(kDictionaryManagerProperty, false, kDictionaryManagerTitle));
            }
        }
        ibus_engine_register_properties(engine_, list);
    }

    static IBusProperty* menuProperty(const std::string& key, bool separator,
                                      const std::string& title) {
        return ibus_property_new(key.c_str(), separator ? PROP_TYPE_SEPARATOR : PROP_TYPE_NORMAL,
                                 ibus_text_new_from_string(title.c_str()), nullptr, nullptr, TRUE,
                                 TRUE, PROP_STATE_UNCHECKED, nullptr);
    }

    static std::string currentModeSymbol() {
        return gHost->session.preferences->englishMode() ? "EN" : "中";
    }

    static IBusProperty* modeProperty(const std::string& symbol) {
        IBusProperty* p = ibus_property_new(kModeProperty, PROP_TYPE_NORMAL,
                                            ibus_text_new_from_string(symbol.c_str()), nullptr,
                                            nullptr, TRUE, TRUE, PROP_STATE_UNCHECKED, nullptr);
        ibus_property_set_symbol(p, ibus_text_new_from_string(symbol.c_str()));
        return p;
    }

    void publishMode(const std::string& symbol) {
        if (!client_) return;
        // Owned here until the update has taken its own reference.
        IBusProperty* p = modeProperty(symbol);
        g_object_ref_sink(p);
        ibus_engine_update_property(engine_, p);
        g_object_unref(p);
    }

    IBusEngine* engine_;
    std::unique_ptr<CandidatePanel> panel_;
    PropertyModeBadge badge_;
    ModeIndicator modeIndicator_;
    std::unique_ptr<TavoInputController> controller_;
    std::shared_ptr<IBusTextClient> client_;
    std::string contextPath_;
    Rect caret_;
    bool secret_ = false;
    KeyTranslator translator_;
    ReleaseFilter releases_;
};

}  // namespace
}  // namespace tavo::fe::ibus

// The GObject type of the engine. Its instance holds the C++ state.
struct TavoIBusEngine {
    IBusEngine parent;
    tavo::fe::ibus::EngineState* state;
};
struct TavoIBusEngineClass {
    IBusEngineClass parent;
};

G_DEFINE_TYPE(TavoIBusEngine, tavo_ibus_engine, IBUS_TYPE_ENGINE)

static void tavo_ibus_engine_init(TavoIBusEngine* self) {
    self->state = nullptr;
}

namespace {

using tavo::fe::ibus::EngineState;

EngineState* stateOf(IBusEngine* engine) {
    return reinterpret_cast<TavoIBusEngine*>(engine)->state;
}

void engineDestroy(IBusObject* object) {
    auto* self = reinterpret_cast<TavoIBusEngine*>(object);
    delete self->state;
    self->state = nullptr;
    IBUS_OBJECT_CLASS(tavo_ibus_engine_parent_class)->destroy(object);
}

gboolean engineProcessKey(IBusEngine* e, guint keyval, guint keycode, guint state) {
    EngineState* s = stateOf(e);
    return s != nullptr ? s->processKey(keyval, keycode, state) : FALSE;
}
void engineFocusIn(IBusEngine* e) {
    if (EngineState* s = stateOf(e)) s->focusIn("", "");
}
void engineFocusInId(IBusEngine* e, const gchar* path, const gchar* client) {
    if (EngineState* s = stateOf(e)) s->focusIn(path ? path : "", client ? client : "");
}
void engineFocusOut(IBusEngine* e) {
    if (EngineState* s = stateOf(e)) s->focusOut();
}
void engineFocusOutId(IBusEngine* e, const gchar*) {
    engineFocusOut(e);
}
void engineReset(IBusEngine* e) {
    if (EngineState* s = stateOf(e)) s->reset();
}
void engineDisable(IBusEngine* e) {
    engineFocusOut(e);
}
void engineSetCursorLocation(IBusEngine* e, gint x, gint y, gint w, gint h) {
    if (EngineState* s = stateOf(e)) s->setCursorLocation(x, y, w, h);
}
void engineSetContentType(IBusEngine* e, guint purpose, guint) {
    if (EngineState* s = stateOf(e)) s->setContentType(purpose);
}
void enginePageUp(IBusEngine* e) {
    if (EngineState* s = stateOf(e)) s->pageUp();
}
void enginePageDown(IBusEngine* e) {
    if (EngineState* s = stateOf(e)) s->pageDown();
}
void engineCursorUp(IBusEngine* e) {
    if (EngineState* s = stateOf(e)) s->cursorUp();
}
void engineCursorDown(IBusEngine* e) {
    if (EngineState* s = stateOf(e)) s->cursorDown();
}
void engineCandidateClicked(IBusEngine* e, guint index, guint, guint) {
    if (EngineState* s = stateOf(e)) s->candidateClicked(index);
}
void enginePropertyActivate(IBusEngine* e, const gchar* name, guint) {
    if (EngineState* s = stateOf(e)) s->propertyActivate(name ? name : "");
}

}  // namespace

static void tavo_ibus_engine_class_init(TavoIBusEngineClass* klass) {
    IBUS_OBJECT_CLASS(klass)->destroy = engineDestroy;
    IBusEngineClass* e = IBUS_ENGINE_CLASS(klass);
    e->process_key_event = engineProcessKey;
    e->focus_in = engineFocusIn;
    e->focus_in_id = engineFocusInId;
    e->focus_out = engineFocusOut;
    e->focus_out_id = engineFocusOutId;
    e->reset = engineReset;
    e->disable = engineDisable;
    e->set_cursor_location = engineSetCursorLocation;
    e->set_content_type = engineSetContentType;
    e->page_up = enginePageUp;
    e->page_down = enginePageDown;
    e->cursor_up = engineCursorUp;
    e->cursor_down = engineCursorDown;
    e->candidate_clicked = engineCandidateClicked;
    e->property_activate = enginePropertyActivate;
}

namespace tavo::fe::ibus {

namespace {

IBusEngine* createEngine(IBusFactory* factory, const gchar* name, gpointer) {
    if (g_strcmp0(name, kEngineName) != 0) return nullptr;
    const std::string path =
        "/org/freedesktop/IBus/Engine/Tavo/" + std::to_string(++gHost->engines);
    auto* engine = static_cast<IBusEngine*>(g_object_new(
        tavo_ibus_engine_get_type(), "engine-name", name, "object-path", path.c_str(), "connection",
        ibus_service_get_connection(IBUS_SERVICE(factory)), "has-focus-id", TRUE, nullptr));
    reinterpret_cast<TavoIBusEngine*>(engine)->state = new EngineState(engine);
    return engine;
}

// The component when the program is started by hand and the daemon has no file for it.
IBusComponent* makeComponent(const std::string& program) {
    IBusComponent* component =
        ibus_component_new(kComponentName, "Chinese pinyin input method", "0.1.0", "", "tavo", "",
                           (program + " --ibus").c_str(), "tavo");
    ibus_component_add_engine(
        component, ibus_engine_desc_new(kEngineName, "tavo", "Chinese pinyin input method", "zh_CN",
                                        "", "tavo", "", "default"));
    return component;
}

bool engineKnown(IBusBus* bus) {
    bool known = false;
    GList* engines = ibus_bus_list_engines(bus);
    for (GList* e = engines; e != nullptr; e = e->next) {
        if (g_strcmp0(ibus_engine_desc_get_name(IBUS_ENGINE_DESC(e->data)), kEngineName) == 0) {
            known = true;
        }
    }
    g_list_free_full(engines, g_object_unref);
    return known;
}

void quit(const std::string& reason) {
    if (gHost->exitReason.empty()) gHost->exitReason = reason;
    QCoreApplication::quit();
}

// Ends the main loop when the daemon goes away or the process is told to end; the daemon ends its
// components with SIGTERM, and learning is flushed on the way out.
void watchForTheEnd(IBusBus* bus) {
    g_signal_connect(bus, "disconnected",
                     G_CALLBACK(+[](IBusBus*, gpointer) { quit("the IBus daemon went away"); }),
                     nullptr);
    for (const auto& [signal, name] :
         {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
        g_unix_signal_add(
            signal,
            +[](gpointer signalName) -> gboolean {
                quit(static_cast<const char*>(signalName));
                return G_SOURCE_REMOVE;
            },
            const_cast<char*>(name));
    }
}

// Serves the daemon's requests for engines until the main loop ends.
void serveEngines(Host& host, const char* program) {
    IBusFactory* factory = ibus_factory_new(ibus_bus_get_connection(host.bus));
    g_signal_connect(factory, "create-engine", G_CALLBACK(createEngine), nullptr);
    if (!engineKnown(host.bus)) {
        // Started by hand: tell the daemon about the engine.
        ibus_bus_register_component(host.bus, makeComponent(program));
    }
    ibus_bus_request_name(host.bus, kComponentName, 0);
    host.session.logger->log("IBus engine ready");

    QApplication::exec();

    host.session.logger->log("IBus host ending: " + host.exitReason);
    // Destroying the factory destroys its engines; their controllers flush what was learned.
    ibus_object_destroy(IBUS_OBJECT(factory));
    g_object_unref(factory);
}

}  // namespace

int runIBus(Session& session) {
    Host host(session);
    gHost = &host;
    FileLogger& log = *session.logger;
    char program[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", program, sizeof program - 1);
    if (n > 0) program[n] = '\0';
    log.log(std::string("🚀 main started, program: ") + program);

    ibus_init();
    host.bus = ibus_bus_new();
    if (!ibus_bus_is_connected(host.bus)) {
        const char* line = "[tavo] ❌ Failed to connect to the IBus daemon";
        log.log(line);
        std::fprintf(stderr, "%s\n", line);
        g_object_unref(host.bus);
        gHost = nullptr;
        return 1;
    }
    // The daemon's output, where main() said it too, is seen by nobody on a desktop.
    tellWhenTheDatabaseIsUnusable(session);
    // Qt runs GLib's main loop, so the bus and Qt's windows share it. Without a display the
    // windows have nowhere to go, and candidates use the lookup table. On a Wayland desktop
    // without an X server, Qt's Wayland plugin is a separate package: where it is missing, Qt
    // would abort, and the input method must run all the same.
    if (g_getenv("DISPLAY") == nullptr) {
        g_setenv("QT_QPA_PLATFORM",
                 g_getenv("WAYLAND_DISPLAY") != nullptr ? "wayland;offscreen" : "offscreen", FALSE);
    }
    int argc = 1;
    char* argv[] = {program, nullptr};
    QApplication app(argc, argv);
    // Closing the preferences window must not end the input method.
    QApplication::setQuitOnLastWindowClosed(false);
    SystemAppearance appearance;
    host.appearance = &appearance;
    if (Host::onX11()) {
        host.caretSearch = CaretSearch::open(host.screens, *session.preferences, log);
        host.badgeWindow = std::make_unique<ModeBadgeView>();
    }
    ManagementWindows windows(*session.preferences, *session.engines, *session.logger,
                              session.center,
                              host.caretSearch ? &host.caretSearch->detector() : nullptr);
    host.windows = &windows;
    WindowService service(windows);
    if (!service.publish()) log.log("IBus host: the window service is not published");
    watchForTheEnd(host.bus);
    serveEngines(host, program);
    // Windows go before the application object they belong to.
    host.badgeWindow.reset();
    host.caretSearch.reset();
    g_object_unref(host.bus);
    gHost = nullptr;
    return 0;
}

}  // namespace tavo::fe::ibus
