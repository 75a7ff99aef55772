// The installed input method as a desktop session meets it: a private D-Bus session and IBus
// daemon that find tavo through the component file the installation wrote, a client typing into
// it, the installed quendel enabling it, and a real application on a Wayland desktop.
// TAVO_INSTALLED_PREFIX names the installation (/usr for the package). The daemon reads its own
// component folder when the installation wrote there, and the prefix's otherwise (through
// IBUS_COMPONENT_PATH, as for a temporary prefix); TAVO_INSTALLED_COMPONENT_DIR names another
// folder. No loader variable reaches the programs: they find their library as installed. Every
// process started here is stopped by its PID, and nothing is written outside a private folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ibus_test_support.h"

namespace fs = std::filesystem;

namespace tavo::test {
namespace {

struct ProcessState {
    char state = 0;  // 'Z' for a process that ended and waits for its parent
    int parent = 0;
};

// From /proc/<pid>/stat; nothing once the process is gone.
std::optional<ProcessState> processState(const fs::path& procEntry) {
    // "pid (comm) state ppid …": the command may hold spaces and parentheses, the last ')' ends
    // it.
    const std::string stat = readFile(procEntry / "stat");
    const auto close = stat.rfind(')');
    ProcessState s;
    if (close == std::string::npos ||
        std::sscanf(stat.c_str() + close + 1, " %c %d", &s.state, &s.parent) != 2) {
        return std::nullopt;
    }
    return s;
}

bool running(pid_t pid) {
    const auto s = processState("/proc/" + std::to_string(pid));
    return s && s->state != 'Z';
}

// The PIDs whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto s = processState(entry.path());
        if (s && s->parent == parent) children.push_back(std::stoi(name));
    }
    return children;
}

::testing::Environment* const kProcessFolders =
    ::testing::AddGlobalTestEnvironment(new ProcessFolders);

class InstalledEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* prefix = std::getenv("TAVO_INSTALLED_PREFIX");
        ASSERT_NE(prefix, nullptr) << "TAVO_INSTALLED_PREFIX names the installation to test";
        prefix_ = prefix;
        program_ = prefix_ / "bin/tavo";
        ASSERT_TRUE(fs::is_regular_file(program_)) << program_;
        for (const char* p : {"dbus-daemon", "ibus-daemon"}) {
            if (!onPath(p)) GTEST_SKIP() << p << " is not installed";
        }
        dir_ = usePrivateFolders("tavo-installed-test");
        ASSERT_FALSE(dir_.empty());
        // Settings persist in a file under the private folder, shared by every process here.
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        fs::path components = prefix_ / "share/ibus/component";
        if (const char* chosen = std::getenv("TAVO_INSTALLED_COMPONENT_DIR")) components = chosen;
        if (components == TAVO_TEST_DAEMON_COMPONENT_DIR) {
            unsetenv("IBUS_COMPONENT_PATH");
        } else {
            setenv("IBUS_COMPONENT_PATH", components.c_str(), 1);
        }
        // No loader variable, and no display: the desktop's panel shows the candidates.
        for (const char* name : {"LD_LIBRARY_PATH", "LD_PRELOAD", "DISPLAY", "WAYLAND_DISPLAY"}) {
            unsetenv(name);
        }
        // A desktop, when there is one, is up before the daemons, which start tavo within it.
        startDesktop();
        if (HasFatalFailure() || IsSkipped()) return;

        const fs::path busSocket = dir_ / "dbus.sock";
        const fs::path ibusSocket = dir_ / "ibus.sock";
        setenv("IBUS_ADDRESS", ("unix:path=" + ibusSocket.string()).c_str(), 1);
        ASSERT_TRUE(startSessionBus(busSocket, dir_ / "dbus.log", dbus_))
            << readFile(dir_ / "dbus.log");
        ASSERT_TRUE(startIBusDaemon(ibusSocket, dir_ / "ibus.log", ibus_))
            << readFile(dir_ / "ibus.log");
        ASSERT_TRUE(connectToIBus(bus_));
    }

    virtual void startDesktop() {}

    void TearDown() override {
        // What the daemons started (the engine; services the bus activated, such as IBus's
        // portal) ends after them, and one still on its way out writes into the private folder:
        // the folder goes only once they are all gone.
        std::vector<pid_t> started;
        for (pid_t daemon : {ibus_, dbus_}) {
            if (daemon <= 0) continue;
            for (pid_t child : childrenOf(daemon)) started.push_back(child);
        }
        stopIBusDaemon(bus_, ibus_);
        stop(dbus_);
        const auto allEnded = [&] { return std::none_of(started.begin(), started.end(), running); };
        EXPECT_TRUE(waitFor(allEnded, 10)) << "a process the daemons started outlived them";
        if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
    }

    fs::path prefix_;
    fs::path program_;
    fs::path dir_;
    pid_t dbus_ = -1;
    pid_t ibus_ = -1;
    IBusBus* bus_ = nullptr;
};

// The daemon knows tavo from the installed component: a Chinese engine whose settings open the
// installed preferences, whose icon is installed, and whose mode the desktop can show.
TEST_F(InstalledEngine, TheDaemonListsTheInstalledComponent) {
    IBusEngineDesc* tavo = nullptr;
    const auto listed = [&] {
        const gchar* names[] = {"tavo", nullptr};
        IBusEngineDesc** found = ibus_bus_get_engines_by_names(bus_, names);
        if (found != nullptr && found[0] != nullptr)
            tavo = IBUS_ENGINE_DESC(g_object_ref(found[0]));
        for (IBusEngineDesc** d = found; d != nullptr && *d != nullptr; ++d) g_object_unref(*d);
        g_free(found);
        return tavo != nullptr;
    };
    // Asked until the daemon answers: a connection just made may still be settling.
    ASSERT_TRUE(waitFor(listed, 10)) << "the daemon does not list tavo\n"
                                     << readFile(dir_ / "ibus.log");
    EXPECT_STREQ(ibus_engine_desc_get_language(tavo), "zh_CN");
    EXPECT_EQ(ibus_engine_desc_get_setup(tavo), program_.string() + " --preferences");
    EXPECT_STREQ(ibus_engine_desc_get_icon_prop_key(tavo), "InputMode");
    EXPECT_EQ(ibus_engine_desc_get_rank(tavo), 99u);
    EXPECT_STREQ(ibus_engine_desc_get_symbol(tavo), "中");
    const fs::path icon = ibus_engine_desc_get_icon(tavo);
    EXPECT_TRUE(fs::is_regular_file(icon)) << icon;
    EXPECT_EQ(icon.string().rfind(prefix_.string() + "/", 0), 0u) << icon;
    g_object_unref(tavo);
}

// The daemon starts the installed program, which types 你好 from the installed seed database.
TEST_F(InstalledEngine, TypingNihaoCommitsFromTheInstalledProgram) {
    Client editor(bus_, "tavo-installed-editor");
    ASSERT_TRUE(editor.valid());
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");
    for (bool consumed : editor.type(lettersOf("nihao"))) EXPECT_TRUE(consumed);
    EXPECT_TRUE(editor.type({kSpace}).front());
    EXPECT_TRUE(waitFor([&] { return editor.committed == "你好"; }, 10))
        << editor.committed << "\n"
        << readFile(dir_ / "ibus.log");

    std::vector<fs::path> started;
    for (pid_t child : childrenOf(ibus_)) {
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", ec);
        if (!ec) started.push_back(exe);
    }
    const fs::path installed = fs::canonical(program_);
    EXPECT_NE(std::find(started.begin(), started.end(), installed), started.end())
        << "the daemon did not start " << installed;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "data/tavo/tavo.db"));
}

// The installed quendel, given the prefix, enables and selects the engine for this user.
TEST_F(InstalledEngine, QuendelEnablesAndSelectsIt) {
    const ProgramRun run = runProgram({(prefix_ / "bin/quendel").string(), prefix_.string()});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    const std::string settings = readFile(dir_ / "config/glib-2.0/settings/keyfile");
    const auto preload = settings.find("preload-engines=");
    ASSERT_NE(preload, std::string::npos) << settings;
    EXPECT_NE(settings.substr(preload, settings.find('\n', preload) - preload).find("'tavo'"),
              std::string::npos)
        << settings;
    IBusEngineDesc* global = ibus_bus_get_global_engine(bus_);
    ASSERT_NE(global, nullptr);
    EXPECT_STREQ(ibus_engine_desc_get_name(global), "tavo");
    g_object_unref(global);
}

#ifdef TAVO_TEST_GTK_APP
// The first Wayland socket in `folder` that accepts connections; empty while there is none.
fs::path waylandSocket(const fs::path& folder) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("wayland-", 0) == 0 &&
            name.find_first_not_of("0123456789", 8) == std::string::npos &&
            socketAnswers(entry.path())) {
            return entry.path();
        }
    }
    return {};
}

// A headless Wayland desktop (sway) that the daemons and tavo know from the start, with real GTK 3
// entries typed into by a virtual keyboard (wtype) through the GTK IBus module. tavo places no
// window of its own there: the desktop's lookup table carries the candidates. wtype uploads a
// keymap of its own, so its keycodes are not the physical keys' and only the keysyms tell which
// key was pressed.
class InstalledEngineOnWayland : public InstalledEngine {
  protected:
    void startDesktop() override {
        for (const char* p : {"sway", "wtype"}) {
            if (!onPath(p)) GTEST_SKIP() << p << " is not installed";
        }
        char pattern[] = "/tmp/tavo-sway-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        desktopDir_ = pattern;
        const fs::path config = desktopDir_ / "config";
        std::ofstream(config) << "xwayland disable\n";
        std::vector<std::string> args{"env",
                                      "HOME=" + desktopDir_.string(),
                                      "XDG_RUNTIME_DIR=" + desktopDir_.string(),
                                      "WLR_BACKENDS=headless",
                                      "WLR_LIBINPUT_NO_DEVICES=1",
                                      "WLR_RENDERER=pixman"};
        // sway refuses to run as root: there it runs as the user nobody, who owns its folder.
        if (geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            ASSERT_EQ(chown(desktopDir_.c_str(), kNobody, kNobody), 0);
            args.insert(args.end(),
                        {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        args.insert(args.end(), {"sway", "--config", config.string()});
        sway_ = spawn(args, dir_ / "sway.log");
        fs::path socket;
        ASSERT_TRUE(waitFor(
            [&] {
                socket = waylandSocket(desktopDir_);
                return !socket.empty();
            },
            15))
            << readFile(dir_ / "sway.log");
        // By its full path: the programs here keep their own runtime folder.
        setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
        // A seat without a keyboard gives no window the keyboard focus, and GTK focuses its input
        // method only with it: an idle virtual keyboard stays for the whole test.
        keyboard_ = spawn({"wtype", "-s", "600000"}, dir_ / "keyboard.log");
    }

    void TearDown() override {
        InstalledEngine::TearDown();
        stop(keyboard_);
        stop(sway_);
        unsetenv("WAYLAND_DISPLAY");
        if (!desktopDir_.empty()) fs::remove_all(desktopDir_);
    }

    // Makes tavo the engine of every focused context. The context the daemon focuses then is
    // its own stand-in for "none" and no entry's.
    bool useTavo() {
        if (!ibus_bus_set_global_engine(bus_, "tavo")) return false;
        seen_.push_back(focusedContext());
        return true;
    }

    // Waits until the daemon focuses a context it never focused before: the entry that opened
    // last has the keyboard, and keys typed from then on reach tavo through it.
    bool newContextFocused() {
        return waitFor(
            [&] {
                const std::string path = focusedContext();
                if (path.empty() || std::find(seen_.begin(), seen_.end(), path) != seen_.end()) {
                    return false;
                }
                seen_.push_back(path);
                return true;
            },
            20);
    }

    // The input context the daemon has focused; empty when none.
    std::string focusedContext() {
        gchar* path = ibus_bus_current_input_context(bus_);
        std::string focused = path != nullptr ? path : "";
        g_free(path);
        return focused;
    }

    // Types `keys` (wtype's arguments) with a keyboard of their own; true when wtype typed them
    // all.
    static bool type(const std::vector<std::string>& keys) {
        std::vector<std::string> args{"wtype"};
        args.insert(args.end(), keys.begin(), keys.end());
        return runProgram(args).status == 0;
    }

    fs::path userLog() const { return dir_ / "state/tavo/debug.log"; }

    fs::path desktopDir_;
    pid_t sway_ = -1;
    pid_t keyboard_ = -1;
    std::vector<std::string> seen_;
};

// The desktop's candidate panel, as a shell that draws IBus's lookup table is one: it owns the
// panel's name on the daemon's bus and keeps what the daemon sends it.
class DesktopPanel {
  public:
    explicit DesktopPanel(IBusBus* bus)
        : service_(ibus_panel_service_new(ibus_bus_get_connection(bus))) {
        g_signal_connect(service_, "focus-in", G_CALLBACK(onFocusIn), this);
        g_signal_connect(service_, "update-lookup-table", G_CALLBACK(onTable), this);
        g_signal_connect(service_, "hide-lookup-table", G_CALLBACK(onHideTable), this);
        owned_ = ibus_bus_request_name(bus, IBUS_SERVICE_PANEL, 0) == 1;
    }
    ~DesktopPanel() {
        ibus_object_destroy(IBUS_OBJECT(service_));
        g_object_unref(service_);
    }
    DesktopPanel(const DesktopPanel&) = delete;
    DesktopPanel& operator=(const DesktopPanel&) = delete;

    bool owned() const { return owned_; }
    std::string focused;  // the input context the daemon last said has the focus
    bool visible = false;
    std::string head;  // the first candidate of the table last sent

  private:
    static void onFocusIn(IBusPanelService*, const gchar* context, gpointer self) {
        static_cast<DesktopPanel*>(self)->focused = context;
    }
    static void onTable(IBusPanelService*, IBusLookupTable* t, gboolean visible, gpointer self) {
        auto* panel = static_cast<DesktopPanel*>(self);
        panel->visible = visible;
        panel->head = ibus_lookup_table_get_number_of_candidates(t) > 0
                          ? ibus_text_get_text(ibus_lookup_table_get_candidate(t, 0))
                          : "";
    }
    static void onHideTable(IBusPanelService*, gpointer self) {
        static_cast<DesktopPanel*>(self)->visible = false;
    }

    IBusPanelService* service_;
    bool owned_ = false;
};

// A GTK 3 window with one entry on the desktop, which gives it the keyboard as it opens.
class WaylandEntry {
  public:
    WaylandEntry(const fs::path& dir, const std::string& program) : out_(dir / (program + ".out")) {
        pid_ = spawn({"env", "GDK_BACKEND=wayland", "GTK_IM_MODULE=ibus", "NO_AT_BRIDGE=1",
                      TAVO_TEST_GTK_APP, program},
                     out_);
    }
    ~WaylandEntry() { stop(pid_); }
    WaylandEntry(const WaylandEntry&) = delete;
    WaylandEntry& operator=(const WaylandEntry&) = delete;

    std::string output() const { return readFile(out_); }
    bool printed(const std::string& what) const {
        return waitFor([&] { return output().find(what) != std::string::npos; }, 20);
    }
    // What the application printed after `key`=, one value a line, in order.
    std::vector<std::string> values(const std::string& key) const {
        std::vector<std::string> found;
        std::istringstream in(output());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(key + "=", 0) == 0) found.push_back(line.substr(key.size() + 1));
        }
        return found;
    }
    // Waits until the entry's contents were `texts`, in that order, and nothing else.
    bool held(const std::vector<std::string>& texts) const {
        return waitFor([&] { return values("text") == texts; }, 20);
    }

  private:
    fs::path out_;
    pid_t pid_ = -1;
};

// nihao and women, each with Space, and nihao with Down (the grid) before Space: the words the
// keysyms spell, whatever keycodes the virtual keyboard made up, and never a letter of the
// composition in the entry.
TEST_F(InstalledEngineOnWayland, AGtkEntryReceivesTheWordsTyped) {
    ASSERT_TRUE(useTavo()) << readFile(dir_ / "ibus.log");
    WaylandEntry entry(dir_, "tavo-wayland-entry");
    ASSERT_TRUE(entry.printed("focused")) << entry.output() << readFile(dir_ / "sway.log");
    ASSERT_TRUE(newContextFocused()) << readFile(dir_ / "ibus.log");

    ASSERT_TRUE(type({"nihao", "-k", "space"}));
    EXPECT_TRUE(entry.held({"你好"})) << entry.output() << readFile(userLog());
    ASSERT_TRUE(type({"women", "-k", "space"}));
    EXPECT_TRUE(entry.held({"你好", "你好我们"})) << entry.output() << readFile(userLog());
    ASSERT_TRUE(type({"nihao", "-k", "Down", "-k", "space"}));
    EXPECT_TRUE(entry.held({"你好", "你好我们", "你好我们你好"}))
        << entry.output() << readFile(userLog());
}

// While an entry composes, the desktop's panel draws the candidates. A window opening then takes
// the keyboard: the entry keeps the letters as typed, once and without syllable marks, the panel
// hides, and the new window types on with none of the letters.
TEST_F(InstalledEngineOnWayland, AGtkEntryLosingTheKeyboardKeepsTheLettersTyped) {
    ASSERT_TRUE(useTavo()) << readFile(dir_ / "ibus.log");
    DesktopPanel panel(bus_);
    ASSERT_TRUE(panel.owned());
    WaylandEntry first(dir_, "tavo-first-entry");
    ASSERT_TRUE(first.printed("focused")) << first.output();
    ASSERT_TRUE(newContextFocused()) << readFile(dir_ / "ibus.log");
    ASSERT_TRUE(waitFor([&] { return panel.focused == seen_.back(); }, 10)) << panel.focused;
    // A composition lasts one wtype run: the keyboard each run adds moves the focus out and back.
    ASSERT_TRUE(type({"nihao"}));
    // The whole composition is up, however the engine segments it for display.
    const auto composing = [&] {
        const std::vector<std::string> shown = first.values("preedit");
        if (shown.empty()) return false;
        std::string letters = shown.back();
        std::erase_if(letters, [](char c) { return c == '\'' || c == ' '; });
        return letters == "nihao";
    };
    ASSERT_TRUE(waitFor(composing, 20)) << first.output() << readFile(userLog());
    EXPECT_TRUE(waitFor([&] { return panel.visible && panel.head == "你好"; }, 10))
        << panel.head << "\n"
        << readFile(userLog());

    WaylandEntry second(dir_, "tavo-second-entry");
    ASSERT_TRUE(second.printed("focused")) << second.output();
    EXPECT_TRUE(first.held({"nihao"})) << first.output() << readFile(userLog());
    EXPECT_TRUE(waitFor([&] { return !panel.visible; }, 10));
    ASSERT_TRUE(newContextFocused()) << readFile(dir_ / "ibus.log");
    ASSERT_TRUE(type({"nihao", "-k", "space"}));
    EXPECT_TRUE(second.held({"你好"})) << second.output() << readFile(userLog());
    EXPECT_EQ(first.values("text"), std::vector<std::string>{"nihao"}) << first.output();
}
#endif

}  // namespace
}  // namespace tavo::test
