// tavo as the engine of a real IBus daemon: a private D-Bus session and daemon, a client made of
// libibus input contexts, and quendel registering, enabling and selecting the engine. Nothing is
// written outside a private folder; every process started here is stopped by its PID.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ibus.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ibus_test_support.h"
#include "tests/notification_service.h"

namespace fs = std::filesystem;

namespace {

using namespace tavo::test;

::testing::Environment* const kProcessFolders =
    ::testing::AddGlobalTestEnvironment(new ProcessFolders);

// The user's preloaded engines as the keyfile settings backend stored them.
std::string preloadEngines(const fs::path& configHome) {
    const std::string keyfile = readFile(configHome / "glib-2.0/settings/keyfile");
    const auto at = keyfile.find("preload-engines=");
    if (at == std::string::npos) return "";
    return keyfile.substr(at, keyfile.find('\n', at) - at);
}

class IBusSession : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* p : {"dbus-daemon", "ibus-daemon"}) {
            if (!onPath(p)) GTEST_SKIP() << p << " is not installed";
        }
        dir_ = usePrivateFolders("tavo-ibus-test");
        ASSERT_FALSE(dir_.empty());
        // Settings persist in a file under the private folder, shared by every process here.
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        setenv("IBUS_COMPONENT_PATH", TAVO_TEST_COMPONENT_DIR, 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (wantsDisplay()) {
            for (const char* p : {"Xvfb", "xdotool"}) {
                if (!onPath(p)) GTEST_SKIP() << p << " is not installed";
            }
            ASSERT_TRUE(startXvfb()) << readFile(dir_ / "xvfb.log");
        }
        const fs::path busSocket = dir_ / "dbus.sock";
        const fs::path ibusSocket = dir_ / "ibus.sock";
        setenv("IBUS_ADDRESS", ("unix:path=" + ibusSocket.string()).c_str(), 1);

        ASSERT_TRUE(startSessionBus(busSocket, dir_ / "dbus.log", dbus_))
            << readFile(dir_ / "dbus.log");
        startDaemon();
    }

    // A private X server; DISPLAY names it for every process started afterwards.
    bool startXvfb() {
        // Xvfb writes the display number it chose to this pipe once it accepts connections.
        int fds[2];
        if (pipe(fds) != 0) return false;
        xvfb_ = fork();
        if (xvfb_ == 0) {
            close(fds[0]);
            const int log = ::open((dir_ / "xvfb.log").c_str(), O_WRONLY | O_CREAT, 0644);
            dup2(log, 1);
            dup2(log, 2);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a server that resets when its last client leaves refuses the next one
            // for a moment.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string display;
        const bool gotDisplay = waitFor(
            [&] {
                char c;
                pollfd p{fds[0], POLLIN, 0};
                while (poll(&p, 1, 0) > 0 && read(fds[0], &c, 1) == 1) {
                    if (c == '\n') return !display.empty();
                    display += c;
                }
                return false;
            },
            15);
        close(fds[0]);
        if (gotDisplay) setenv("DISPLAY", (":" + display).c_str(), 1);
        return gotDisplay;
    }

    virtual bool wantsDisplay() const { return false; }

    void startDaemon() {
        const fs::path ibusSocket = dir_ / "ibus.sock";
        fs::remove(ibusSocket);
        ASSERT_TRUE(startIBusDaemon(ibusSocket, dir_ / "ibus.log", ibus_))
            << readFile(dir_ / "ibus.log");
        ASSERT_TRUE(connectToIBus(bus_));
    }

    void TearDown() override {
        stopIBusDaemon(bus_, ibus_);
        stop(dbus_);
        stop(xvfb_);
        unsetenv("DISPLAY");
        if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
    }

    fs::path userLog() const { return dir_ / "state/tavo/debug.log"; }

    fs::path dir_;
    pid_t dbus_ = -1;
    pid_t ibus_ = -1;
    pid_t xvfb_ = -1;
    IBusBus* bus_ = nullptr;
};

TEST_F(IBusSession, TypingCommitsAndSecretFieldsPassThrough) {
    Client editor(bus_, "tavo-test-editor");
    ASSERT_TRUE(editor.valid());
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");

    std::vector<Key> keys = lettersOf("nihao");
    for (bool consumed : editor.type(keys)) EXPECT_TRUE(consumed);
    EXPECT_TRUE(waitFor([&] { return editor.preedit == "nihao"; }, 10)) << editor.preedit;
    EXPECT_TRUE(editor.type({{IBUS_KEY_space, 57}}).front());
    EXPECT_TRUE(waitFor([&] { return editor.committed == "你好"; }, 10)) << editor.committed;
    EXPECT_TRUE(waitFor([&] { return editor.preedit.empty(); }, 10));

    // A password field: every key goes to the application, nothing is composed or logged.
    Client password(bus_, "tavo-test-password");
    ASSERT_TRUE(password.valid());
    ibus_input_context_set_content_type(password.context(), IBUS_INPUT_PURPOSE_PASSWORD, 0);
    ASSERT_TRUE(password.useTavo());
    for (bool consumed : password.type(lettersOf("mima"))) EXPECT_FALSE(consumed);
    EXPECT_TRUE(password.committed.empty());
    EXPECT_TRUE(password.preedit.empty());

    // Back in the editor the engine composes again.
    ibus_input_context_focus_out(password.context());
    editor.committed.clear();
    ASSERT_TRUE(editor.useTavo());
    editor.type(lettersOf("nihao"));
    editor.type({{IBUS_KEY_space, 57}});
    EXPECT_TRUE(waitFor([&] { return editor.committed == "你好"; }, 10)) << editor.committed;

    const std::string log = readFile(userLog());
    EXPECT_NE(log.find("query('nihao')"), std::string::npos) << log;
    EXPECT_EQ(log.find("'m"), std::string::npos) << log;
}

// Without a window at the caret the desktop draws the lookup table. An IBus page holds at most 16
// candidates, so the table pages by rows and the grid shows the selection's row, whose digits
// pick in it. The table holds our page only; blanks around it stand for the pages before and
// after, so the desktop's panel offers its page buttons (IBus hands them back to the engine).
TEST_F(IBusSession, TheLookupTableShowsTheGridRowByRow) {
    Client editor(bus_, "tavo-test-editor");
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");
    editor.type(lettersOf("ni"));
    ASSERT_TRUE(waitFor([&] { return editor.table.visible && editor.table.texts.size() >= 9; }, 10))
        << editor.table.texts.size() << "\n"
        << readFile(userLog());
    EXPECT_EQ(editor.table.pageSize, 9u);
    EXPECT_EQ(editor.table.cursor, 0u);

    // A turned page: a blank row before it stands for the page before.
    EXPECT_TRUE(editor.type({{'=', 13}}).front());
    ASSERT_TRUE(waitFor([&] { return editor.table.cursor == 9; }, 10)) << editor.table.cursor;
    const std::vector<std::string> secondPage = editor.table.texts;
    EXPECT_EQ(secondPage.at(0), "");
    EXPECT_TRUE(editor.type({{'-', 12}}).front());
    ASSERT_TRUE(waitFor([&] { return editor.table.cursor == 0; }, 10)) << editor.table.cursor;
    ASSERT_EQ(editor.table.texts.size(), 10u);
    EXPECT_EQ(editor.table.texts.back(), "");
    EXPECT_NE(editor.table.texts.at(0), secondPage.at(9));

    const Key down{IBUS_KEY_Down, 108};
    EXPECT_EQ(editor.type({down, down}), (std::vector<bool>{true, true}));
    ASSERT_TRUE(waitFor([&] { return editor.table.cursor == 9; }, 10)) << editor.table.cursor;
    EXPECT_EQ(editor.table.pageSize, 9u);
    EXPECT_TRUE(editor.table.visible);
    // The grid's page, all five rows of it.
    EXPECT_GT(editor.table.texts.size(), 18u);
    const std::string eleventh = editor.table.texts.at(10);
    EXPECT_TRUE(editor.type({{'2', 3}}).front());
    EXPECT_TRUE(waitFor([&] { return editor.committed == eleventh; }, 10))
        << editor.committed << " instead of " << eleventh << "\n"
        << readFile(userLog());
    EXPECT_TRUE(waitFor([&] { return !editor.table.visible; }, 10));
}

// The focus leaves mid-composition: the field that had it gets the letters as typed (no syllable
// marks), once, and the field focused next nothing of them.
TEST_F(IBusSession, FocusLeavingMidCompositionLeavesTheLettersTypedOnce) {
    Client editor(bus_, "tavo-test-editor");
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");
    editor.type(lettersOf("nihao"));
    ASSERT_TRUE(waitFor([&] { return editor.preedit == "nihao"; }, 10)) << editor.preedit;
    ibus_input_context_focus_out(editor.context());
    EXPECT_TRUE(waitFor([&] { return !editor.committed.empty(); }, 10));
    Client next(bus_, "tavo-test-next");
    ASSERT_TRUE(next.useTavo());
    // The next field composes: a late commit of the old composition would have come first.
    next.type(lettersOf("ni"));
    ASSERT_TRUE(waitFor([&] { return next.preedit == "ni"; }, 10)) << next.preedit;
    EXPECT_EQ(editor.committed, "nihao");
    EXPECT_EQ(next.committed, "");
}

// The engine's menu as a client that draws properties sees it: the mode, the menu items and the
// dictionary manager. Switching the mode by its property and by Shift leaves no GLib warning in
// the engine's output, which goes to the daemon's.
TEST_F(IBusSession, ThePropertiesOfferTheDictionaryManagerAndSwitchModesCleanly) {
    Client editor(bus_, "tavo-test-editor");
    editor.drawProperties();
    struct Seen {
        std::vector<std::string> keys;
        std::vector<std::string> labels;
        std::string symbol;
    } seen;
    g_signal_connect(editor.context(), "register-properties",
                     G_CALLBACK(+[](IBusInputContext*, IBusPropList* list, gpointer out) {
                         auto* s = static_cast<Seen*>(out);
                         s->keys.clear();
                         s->labels.clear();
                         for (guint i = 0; IBusProperty* p = ibus_prop_list_get(list, i); ++i) {
                             s->keys.emplace_back(ibus_property_get_key(p));
                             s->labels.emplace_back(ibus_text_get_text(ibus_property_get_label(p)));
                         }
                     }),
                     &seen);
    g_signal_connect(editor.context(), "update-property",
                     G_CALLBACK(+[](IBusInputContext*, IBusProperty* p, gpointer out) {
                         if (g_strcmp0(ibus_property_get_key(p), "InputMode") == 0) {
                             static_cast<Seen*>(out)->symbol =
                                 ibus_text_get_text(ibus_property_get_symbol(p));
                         }
                     }),
                     &seen);
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");
    const auto has = [&](const std::string& key) {
        return std::find(seen.keys.begin(), seen.keys.end(), key) != seen.keys.end();
    };
    ASSERT_TRUE(waitFor([&] { return has("dictionary-manager"); }, 10)) << seen.keys.size();
    EXPECT_TRUE(has("InputMode"));
    const auto at = std::find(seen.keys.begin(), seen.keys.end(), "dictionary-manager");
    EXPECT_EQ(seen.labels.at(static_cast<std::size_t>(at - seen.keys.begin())), "词库管理…");

    ibus_input_context_property_activate(editor.context(), "InputMode", PROP_STATE_CHECKED);
    EXPECT_TRUE(waitFor([&] { return seen.symbol == "EN"; }, 10)) << seen.symbol;
    ibus_input_context_process_key_event(editor.context(), IBUS_KEY_Shift_L, 42, 0);
    ibus_input_context_process_key_event(editor.context(), IBUS_KEY_Shift_L, 42,
                                         IBUS_SHIFT_MASK | IBUS_RELEASE_MASK);
    EXPECT_TRUE(waitFor([&] { return seen.symbol == "中"; }, 10)) << seen.symbol;
    // A round trip through the engine after the switches, so their output is in the log.
    editor.type(lettersOf("ni"));
    ASSERT_TRUE(waitFor([&] { return editor.preedit == "ni"; }, 10));
    const std::string daemon = readFile(dir_ / "ibus.log");
    EXPECT_EQ(daemon.find("CRITICAL"), std::string::npos) << daemon;
}

// A database that cannot be opened (a folder in its place): the engine types all the same, and
// the desktop tells the user why nothing is kept, since nobody reads the daemon's output.
TEST_F(IBusSession, AnUnusableDatabaseIsSaidOnTheDesktop) {
    fs::create_directories(dir_ / "data/tavo/tavo.db");
    NotificationService desktop;
    ASSERT_TRUE(desktop.ready());
    Client editor(bus_, "tavo-test-editor");
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");
    editor.type(lettersOf("nihao"));
    editor.type({kSpace});
    EXPECT_TRUE(waitFor([&] { return editor.committed == "你好"; }, 10)) << editor.committed;
    ASSERT_TRUE(waitFor([&] { return !desktop.shown().empty(); }, 10)) << readFile(userLog());
    const auto shown = desktop.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].app, "tavo");
    EXPECT_EQ(shown[0].summary, "tavo 无法使用词库，本次输入不会被记住");
    EXPECT_NE(shown[0].body.find((dir_ / "data/tavo/tavo.db").string() + " cannot be opened"),
              std::string::npos)
        << shown[0].body;
    EXPECT_NE(shown[0].body.find(userLog().string()), std::string::npos);
}

// With no daemon to serve, tavo --ibus says so and ends with status 1.
TEST(IBusHost, WithoutADaemonItFailsClearly) {
    char pattern[] = "/tmp/tavo-ibus-nobus-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const std::string socket = "unix:path=" + (dir / "nobody.sock").string();
    const ProgramRun run =
        runProgram({"env", "HOME=" + dir.string(), "XDG_DATA_HOME=" + (dir / "data").string(),
                    "XDG_CONFIG_HOME=" + (dir / "config").string(),
                    "XDG_STATE_HOME=" + (dir / "state").string(), "IBUS_ADDRESS=" + socket,
                    "DISPLAY=", TAVO_TEST_PROGRAM, "--ibus"});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(run.err.find("[tavo] ❌ Failed to connect to the IBus daemon"), std::string::npos)
        << run.err;
    EXPECT_NE(readFile(dir / "state/tavo/debug.log")
                  .find("[tavo] ❌ Failed to connect to the IBus daemon"),
              std::string::npos);
    fs::remove_all(dir);
}

// The daemon restarts while a word is being composed: tavo ends cleanly (the daemon starts it
// anew when asked) and the word committed just before is written to the user's database.
TEST_F(IBusSession, DaemonRestartWhileComposingFlushesLearning) {
    Client editor(bus_, "tavo-test-editor");
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");
    editor.type(lettersOf("nihao"));
    editor.type({{IBUS_KEY_space, 57}});
    ASSERT_TRUE(waitFor([&] { return editor.committed == "你好"; }, 10));
    // Composing again defers the periodic write, so the learning is still only in memory.
    editor.type(lettersOf("ni"));
    ASSERT_TRUE(waitFor([&] { return editor.preedit == "ni"; }, 10));

    ASSERT_TRUE(ibus_bus_exit(bus_, TRUE));
    // The daemon takes the engine away (the composition ends, what was learned is written) and
    // then ends the program.
    const auto endedAndFlushed = [&] {
        const std::string log = readFile(userLog());
        const auto lastQuery = log.rfind("query('ni')");
        return log.find("IBus host ending") != std::string::npos &&
               lastQuery != std::string::npos &&
               log.find("user freq flushed", lastQuery) != std::string::npos;
    };
    EXPECT_TRUE(waitFor(endedAndFlushed, 15)) << readFile(userLog());
    const std::string log = readFile(userLog());
    EXPECT_EQ(log.find("flush failed"), std::string::npos) << log;
}

// An input context that goes away mid-composition leaves nothing behind: the next one gets only
// its own text.
TEST_F(IBusSession, ClientVanishingMidCompositionLosesNothingElsewhere) {
    {
        Client doomed(bus_, "tavo-test-doomed");
        ASSERT_TRUE(doomed.useTavo()) << readFile(dir_ / "ibus.log");
        doomed.type(lettersOf("ni"));
        ASSERT_TRUE(waitFor([&] { return doomed.preedit == "ni"; }, 10));
    }  // destroyed without a focus change
    Client editor(bus_, "tavo-test-editor");
    ASSERT_TRUE(editor.useTavo());
    EXPECT_TRUE(editor.preedit.empty());
    editor.type(lettersOf("nihao"));
    editor.type({{IBUS_KEY_space, 57}});
    EXPECT_TRUE(waitFor([&] { return editor.committed == "你好"; }, 10))
        << editor.committed << "\n"
        << readFile(userLog()) << readFile(dir_ / "ibus.log");
}

// Ten thousand key events, presses and releases: every word arrives, in order, and the engine
// still answers afterwards.
TEST_F(IBusSession, KeyStorm) {
    Client editor(bus_, "tavo-test-editor");
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");
    std::vector<Key> word = lettersOf("nihao");
    word.push_back({IBUS_KEY_space, 57});
    int words = 0;
    std::size_t consumed = 0;
    for (int events = 0; events + 2 * static_cast<int>(word.size()) <= 10000;
         events += 2 * static_cast<int>(word.size())) {
        for (bool c : editor.type(word)) consumed += c ? 1 : 0;
        ++words;
    }
    EXPECT_EQ(consumed, static_cast<std::size_t>(words) * word.size());
    std::string expected;
    for (int i = 0; i < words; ++i) expected += "你好";
    EXPECT_TRUE(waitFor([&] { return editor.committed.size() >= expected.size(); }, 30));
    EXPECT_EQ(editor.committed, expected);
}

// quendel against the same daemon: registers, enables and selects tavo and prints its report;
// a second run changes nothing; unregistering takes tavo off the preloaded engines.
TEST_F(IBusSession, QuendelRegistersEnablesSelectsAndUnregisters) {
    const ProgramRun first = runProgram({TAVO_TEST_QUENDEL, TAVO_TEST_BUILD_ROOT});
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(first.out,
              "  Enable tavo → 0\n"
              "  Select tavo → 0\n"
              "IBus 已处理 1 个 tavo 输入源（共匹配 1 个）\n")
        << first.err;
    EXPECT_NE(preloadEngines(dir_ / "config").find("'tavo'"), std::string::npos)
        << preloadEngines(dir_ / "config");
    IBusEngineDesc* global = ibus_bus_get_global_engine(bus_);
    ASSERT_NE(global, nullptr);
    EXPECT_STREQ(ibus_engine_desc_get_name(global), "tavo");
    g_object_unref(global);

    const ProgramRun second = runProgram({TAVO_TEST_QUENDEL, TAVO_TEST_BUILD_ROOT});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out,
              "  Select tavo → 0\n"
              "IBus 已处理 1 个 tavo 输入源（共匹配 1 个）\n");
    const std::string preload = preloadEngines(dir_ / "config");
    EXPECT_EQ(preload.find("'tavo'"), preload.rfind("'tavo'")) << preload;

    const ProgramRun unregister = runProgram({TAVO_TEST_QUENDEL, "--unregister"});
    EXPECT_EQ(unregister.status, 0) << unregister.out << unregister.err;
    EXPECT_EQ(preloadEngines(dir_ / "config").find("tavo"), std::string::npos)
        << preloadEngines(dir_ / "config");

    // Without an argument: the usage line and status 1.
    const ProgramRun usage = runProgram({TAVO_TEST_QUENDEL});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.err, "用法: quendel <app-path>\n");
}

#ifdef TAVO_TEST_GTK_APP
// The same with a private X server that the daemon and tavo know from the start.
class IBusX11Session : public IBusSession {
  protected:
    bool wantsDisplay() const override { return true; }
};

// Position and size of a window as xdotool reports them; none when it cannot.
std::optional<std::array<int, 4>> windowGeometry(const std::string& id) {
    const ProgramRun run = runProgram({"xdotool", "getwindowgeometry", "--shell", id});
    std::array<int, 4> g{-1, -1, -1, -1};
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X") g[0] = value;
        if (key == "Y") g[1] = value;
        if (key == "WIDTH") g[2] = value;
        if (key == "HEIGHT") g[3] = value;
    }
    if (run.status != 0 || g[2] <= 0) return std::nullopt;
    return g;
}

// The first visible window of tavo's, or else the first visible one whose name matches `name` (a
// regular expression), with its geometry; none when there is none within `seconds`.
std::optional<std::array<int, 4>> tavoWindow(const std::string& name, double seconds) {
    std::vector<std::string> search{"xdotool", "search", "--onlyvisible"};
    if (name.empty()) {
        search.insert(search.end(), {"--class", "^tavo$"});
    } else {
        search.insert(search.end(), {"--name", name});
    }
    std::optional<std::array<int, 4>> geometry;
    waitFor(
        [&] {
            const ProgramRun found = runProgram(search);
            const std::string id = found.out.substr(0, found.out.find('\n'));
            if (!id.empty()) geometry = windowGeometry(id);
            return geometry.has_value();
        },
        seconds);
    return geometry;
}

// Our own GTK 3 window with one entry, focused by xdotool (nobody else would: there is no
// window manager).
class GtkEntryApp {
  public:
    // `program` makes the window pass for another application (GTK names its class after it:
    // "code" → "Code"); `input` is "ibus" to type through the GTK IBus module, or "simple" to
    // keep the application out of IBus.
    GtkEntryApp(const fs::path& dir, const std::string& program, const std::string& input,
                bool accessible, const std::string& text = "")
        : out_(dir / (program + ".out")) {
        setenv("GTK_IM_MODULE", input == "ibus" ? "ibus" : "gtk-im-context-simple", 1);
        if (accessible) {
            unsetenv("NO_AT_BRIDGE");
        } else {
            setenv("NO_AT_BRIDGE", "1", 1);
        }
        pid_ = spawn({TAVO_TEST_GTK_APP, program, text}, out_);
        if (!printed("mapped")) return;
        // Its own window: a test may show two.
        const ProgramRun window = runProgram(
            {"xdotool", "search", "--all", "--pid", std::to_string(pid_), "--name", "tavo-entry"});
        window_ = window.out.substr(0, window.out.find('\n'));
        runProgram({"xdotool", "windowfocus", "--sync", window_});
        focused_ = printed("focused");
    }
    ~GtkEntryApp() { stop(pid_); }

    bool focused() const { return focused_; }
    std::string output() const { return readFile(out_); }
    std::optional<std::array<int, 4>> geometry() const { return windowGeometry(window_); }
    bool printed(const std::string& what) const {
        return waitFor([&] { return output().find(what) != std::string::npos; }, 20);
    }

  private:
    fs::path out_;
    pid_t pid_ = -1;
    std::string window_;
    bool focused_ = false;
};

// Whether the panel's top-left corner sits just below a caret inside `entry`.
::testing::AssertionResult belowCaretIn(const std::array<int, 4>& panel,
                                        const std::array<int, 4>& entry) {
    const auto [px, py, pw, ph] = panel;
    const auto [ex, ey, ew, eh] = entry;
    if (py >= ey && py <= ey + eh + 40 && px >= ex - 20 && px <= ex + ew && pw > 100) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "panel " << px << "," << py << " " << pw << "x" << ph
                                         << " entry " << ex << "," << ey << " " << ew << "x" << eh;
}

// A real GTK 3 entry on a private X server, with the GTK IBus module: while xdotool types nihao
// our candidate window shows just below the caret the client reports, and after Space the entry
// holds 你好.
TEST_F(IBusX11Session, GtkEntryReceivesTheCommitAndThePanelIsAtTheCaret) {
    ASSERT_TRUE(ibus_bus_set_global_engine(bus_, "tavo"));
    GtkEntryApp app(dir_, "tavo-gtk-entry-app", "ibus", false);
    ASSERT_TRUE(app.focused()) << app.output();
    runProgram({"xdotool", "type", "--delay", "50", "nihao"});
    const std::optional<std::array<int, 4>> panel = tavoWindow("", 10);
    const std::optional<std::array<int, 4>> entry = app.geometry();
    runProgram({"xdotool", "key", "space"});
    EXPECT_TRUE(app.printed("text=你好\n")) << app.output() << readFile(userLog());
    ASSERT_TRUE(panel.has_value()) << "no candidate window while composing\n"
                                   << readFile(userLog());
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(belowCaretIn(*panel, *entry));
    // The composition never reached the entry as letters.
    EXPECT_EQ(app.output().find("text=n"), std::string::npos) << app.output();
    // The first show compares the client's caret with AT-SPI's, which this application does not
    // offer; from then on the client's caret is trusted.
    const std::string log = readFile(userLog());
    EXPECT_NE(log.find("cursor[A2]: AT-SPI failed for Tavo-gtk-entry-app, trust client caret"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("cursor[client-firstRectForCharacterRange]: ("), std::string::npos) << log;
}

// Another window takes the focus while a GTK 3 entry composes: the entry keeps the letters as
// typed, once, and the window that has the focus now types on.
TEST_F(IBusX11Session, AGtkEntryLosingTheFocusKeepsTheLettersTyped) {
    ASSERT_TRUE(ibus_bus_set_global_engine(bus_, "tavo"));
    GtkEntryApp first(dir_, "tavo-first-entry", "ibus", false);
    ASSERT_TRUE(first.focused()) << first.output();
    runProgram({"xdotool", "type", "--delay", "50", "nihao"});
    ASSERT_TRUE(tavoWindow("", 10).has_value()) << "not composing\n" << readFile(userLog());
    GtkEntryApp second(dir_, "tavo-second-entry", "ibus", false);
    ASSERT_TRUE(second.focused()) << second.output();
    EXPECT_TRUE(first.printed("text=nihao\n")) << first.output();
    runProgram({"xdotool", "type", "--delay", "50", "nihao"});
    runProgram({"xdotool", "key", "space"});
    EXPECT_TRUE(second.printed("text=你好\n")) << second.output() << readFile(userLog());
    const std::string out = first.output();
    EXPECT_EQ(out.find("text="), out.rfind("text=")) << out;
    EXPECT_EQ(out.find('\''), std::string::npos) << out;

    // A click inside the entry ends the composition too (GTK resets its input method).
    runProgram({"xdotool", "type", "--delay", "50", "women"});
    ASSERT_TRUE(tavoWindow("", 10).has_value()) << "not composing\n" << readFile(userLog());
    const std::optional<std::array<int, 4>> entry = second.geometry();
    ASSERT_TRUE(entry.has_value());
    const auto [x, y, w, h] = *entry;
    runProgram({"xdotool", "mousemove", std::to_string(x + w / 2), std::to_string(y + h / 2),
                "click", "1"});
    EXPECT_TRUE(second.printed("text=你好women\n")) << second.output() << readFile(userLog());
    EXPECT_EQ(second.output().find("你好womenwomen"), std::string::npos) << second.output();
}

// The dictionary manager item of the engine's menu opens the manager's window.
TEST_F(IBusX11Session, TheDictionaryManagerPropertyOpensTheManager) {
    Client editor(bus_, "tavo-test-editor");
    editor.drawProperties();
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");
    ibus_input_context_property_activate(editor.context(), "dictionary-manager",
                                         PROP_STATE_CHECKED);
    EXPECT_TRUE(tavoWindow("^tavo 词库管理$", 20).has_value()) << readFile(userLog());
}

// Where the client reports no caret (0,0,0,0), the panel is placed from AT-SPI when the
// application offers it, else from its window's frame when the application is one of the editor
// families whose window is known to hold the caret near its top; an application marked untrusted
// never has its own caret used.
TEST_F(IBusX11Session, ThePanelIsPlacedFromEachCaretSource) {
    fs::create_directories(dir_ / "config/tavo");
    std::ofstream(dir_ / "config/tavo/preferences.json")
        << R"({"tavo.imkUntrustedBundleIDs": ["Untrusted-editor"]})";
    const struct {
        const char* program;
        const char* input;  // the GTK IBus module, or our own context without a caret
        bool accessible;
        const char* logged;
        bool atTheCaret;
    } cases[] = {
        {"accessible-editor", "simple", true, "cursor[AT-SPI]: (", true},
        {"code", "simple", false, "Chromium fallback: window=(", false},
        {"untrusted-editor", "ibus", false,
         "cursor: skip client caret (untrusted app=Untrusted-editor)", false},
    };
    ASSERT_TRUE(ibus_bus_set_global_engine(bus_, "tavo"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        GtkEntryApp app(dir_, c.program, c.input, c.accessible, "abc");
        ASSERT_TRUE(app.focused()) << app.output();
        std::optional<Client> own;
        if (std::string(c.input) == "simple") {
            own.emplace(bus_, "tavo-test-editor");
            ASSERT_TRUE(own->useTavo()) << readFile(dir_ / "ibus.log");
            own->type(lettersOf("nihao"));
        } else {
            runProgram({"xdotool", "type", "--delay", "50", "nihao"});
        }
        const std::optional<std::array<int, 4>> panel = tavoWindow("", 10);
        const std::optional<std::array<int, 4>> window = app.geometry();
        EXPECT_TRUE(
            waitFor([&] { return readFile(userLog()).find(c.logged) != std::string::npos; }, 10))
            << readFile(userLog());
        ASSERT_TRUE(panel.has_value()) << readFile(userLog());
        ASSERT_TRUE(window.has_value());
        if (c.atTheCaret) {
            EXPECT_TRUE(belowCaretIn(*panel, *window));
        }
        // Escape ends the composition, so the next application starts afresh.
        if (own) {
            own->type({{IBUS_KEY_Escape, 1}});
            ibus_input_context_focus_out(own->context());
        } else {
            runProgram({"xdotool", "key", "Escape"});
        }
        EXPECT_TRUE(waitFor([&] { return !tavoWindow("", 0).has_value(); }, 10));
    }
}

// A tap of Shift shows the mode badge ("EN", then "中" for the next tap) in a window of its own,
// tells the desktop through the mode property, and the badge goes away by itself.
TEST_F(IBusX11Session, AShiftTapShowsTheBadgeUntilItFades) {
    Client editor(bus_, "tavo-test-editor");
    // A client that draws the engine's properties itself hears of their changes.
    editor.drawProperties();
    std::string symbol;
    g_signal_connect(editor.context(), "update-property",
                     G_CALLBACK(+[](IBusInputContext*, IBusProperty* p, gpointer out) {
                         if (g_strcmp0(ibus_property_get_key(p), "InputMode") == 0) {
                             *static_cast<std::string*>(out) =
                                 ibus_text_get_text(ibus_property_get_symbol(p));
                         }
                     }),
                     &symbol);
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");
    for (const char* mode : {"EN", "中"}) {
        SCOPED_TRACE(mode);
        ibus_input_context_process_key_event(editor.context(), IBUS_KEY_Shift_L, 42, 0);
        ibus_input_context_process_key_event(editor.context(), IBUS_KEY_Shift_L, 42,
                                             IBUS_SHIFT_MASK | IBUS_RELEASE_MASK);
        const std::optional<std::array<int, 4>> badge =
            tavoWindow(std::string("^") + mode + "$", 10);
        ASSERT_TRUE(badge.has_value())
            << runProgram({"xdotool", "search", "--class", "^tavo$", "getwindowname", "%@"}).out
            << readFile(userLog());
        EXPECT_EQ((*badge)[2], 120);  // the medium badge
        EXPECT_EQ((*badge)[3], 120);
        EXPECT_TRUE(waitFor([&] { return symbol == mode; }, 10)) << symbol;
        // Shown for a second, then faded out in about a third of a second more.
        EXPECT_TRUE(
            waitFor([&] { return !tavoWindow(std::string("^") + mode + "$", 0).has_value(); }, 10));
    }
    // The engine's output goes to the daemon's: no GLib warning from the switches.
    const std::string daemon = readFile(dir_ / "ibus.log");
    EXPECT_EQ(daemon.find("CRITICAL"), std::string::npos) << daemon;
}
#endif

// With shuangpin chosen in the preferences, two keys a syllable compose full pinyin and commit.
TEST_F(IBusSession, ShuangpinKeysCommitTheirText) {
    fs::create_directories(dir_ / "config/tavo");
    std::ofstream(dir_ / "config/tavo/preferences.json")
        << R"({"tavo.shuangpinEnabled": true, "tavo.shuangpinLayout": "xiaohe"})";
    Client editor(bus_, "tavo-test-editor");
    ASSERT_TRUE(editor.valid());
    ASSERT_TRUE(editor.useTavo()) << readFile(dir_ / "ibus.log");

    // n i h c: ni hao; c (evdev 46) is hao's final key.
    const std::vector<Key> keys = {{'n', 49}, {'i', 23}, {'h', 35}, {'c', 46}};
    for (bool consumed : editor.type(keys)) EXPECT_TRUE(consumed);
    // The preedit is the keys typed, which is what a focus change leaves in the field.
    EXPECT_TRUE(waitFor([&] { return editor.preedit == "nihc"; }, 10)) << editor.preedit;
    EXPECT_TRUE(editor.type({{IBUS_KEY_space, 57}}).front());
    EXPECT_TRUE(waitFor([&] { return editor.committed == "你好"; }, 10)) << editor.committed;
    EXPECT_NE(readFile(userLog()).find("query('ni'hao')"), std::string::npos);
}

}  // namespace
