// The installed input method as a desktop session meets it: a private D-Bus session and IBus
// daemon that find tavo through the component file the installation wrote, a client typing into
// it, and the installed quendel enabling it. TAVO_INSTALLED_PREFIX names the installation (/usr
// for the package). The daemon reads its own component folder when the installation wrote there,
// and the prefix's otherwise (through IBUS_COMPONENT_PATH, as for a temporary prefix);
// TAVO_INSTALLED_COMPONENT_DIR names another folder. No loader variable reaches the programs:
// they find their library as installed. Every process started here is stopped by its PID, and
// nothing is written outside a private folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

        const fs::path busSocket = dir_ / "dbus.sock";
        const fs::path ibusSocket = dir_ / "ibus.sock";
        setenv("IBUS_ADDRESS", ("unix:path=" + ibusSocket.string()).c_str(), 1);
        ASSERT_TRUE(startSessionBus(busSocket, dir_ / "dbus.log", dbus_))
            << readFile(dir_ / "dbus.log");
        ASSERT_TRUE(startIBusDaemon(ibusSocket, dir_ / "ibus.log", ibus_))
            << readFile(dir_ / "ibus.log");
        ASSERT_TRUE(connectToIBus(bus_));
    }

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

}  // namespace
}  // namespace tavo::test
