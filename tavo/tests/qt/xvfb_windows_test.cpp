// The stand-alone windows on a plain X server: opened by title, changed with the keyboard,
// closed, and the change found on disk afterwards. A private Xvfb and private folders; every
// process started here is stopped by its PID.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tavocore.h"
#include "tests/test_support.h"

extern char** environ;

namespace tavo::fe {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const fs::path& output = "/dev/null") {
    std::vector<std::string> a = args;
    std::vector<char*> argv;
    for (auto& s : a) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> e = env;
    std::vector<char*> envp;
    for (auto& s : e) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a command to its end; its standard output.
std::string run(const std::vector<std::string>& args, const std::vector<std::string>& env,
                const fs::path& scratch) {
    fs::path out = scratch / "command.out";
    pid_t pid = spawn(args, env, out);
    if (pid < 0) return {};
    int status = 0;
    waitpid(pid, &status, 0);
    return test::readFile(out);
}

// Polls `done` every 50 ms for at most `seconds` (generous: sanitized builds start slowly).
template <typename F>
bool waitFor(F done, double seconds = 60) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool exited(pid_t pid, int& status) {
    return waitpid(pid, &status, WNOHANG) == pid;
}

class XvfbWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0) {
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        }
        // Xvfb picks a free display itself and writes its number to the pipe when it is ready.
        // Without -noreset it resets when its last client leaves, as the readiness check does,
        // and a program connecting during the reset is refused.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir.path() / "xvfb.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        std::vector<std::string> args{"Xvfb",        "-displayfd", "3",   "-screen", "0",
                                      "1280x800x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        char path[] = "PATH=/usr/bin:/bin";
        char* envp[] = {path, nullptr};
        ASSERT_EQ(posix_spawnp(&xvfb, "Xvfb", &actions, nullptr, argv.data(), envp), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        std::string number;
        while (poll(&ready, 1, 20000) == 1) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        ASSERT_FALSE(number.empty())
            << "Xvfb did not start: " << test::readFile(dir.path() / "xvfb.log");
        display = ":" + number;
        ASSERT_TRUE(waitFor([&] {
            return run({"xdotool", "getmouselocation"}, baseEnv(), dir.path()).find("x:") !=
                   std::string::npos;
        })) << "Xvfb did not start: "
            << test::readFile(dir.path() / "xvfb.log");
    }
    void TearDown() override {
        for (pid_t pid : {program, server, bus, xvfb}) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                int status = 0;
                if (!waitFor([&] { return exited(pid, status); }, 10)) {
                    kill(pid, SIGKILL);
                    waitpid(pid, &status, 0);
                }
            }
        }
    }
    std::vector<std::string> baseEnv() {
        std::vector<std::string> env{"PATH=/usr/bin:/bin",
                                     "DISPLAY=" + display,
                                     "HOME=" + (dir.path() / "home").string(),
                                     "XDG_DATA_HOME=" + (dir.path() / "data").string(),
                                     "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
                                     "XDG_STATE_HOME=" + (dir.path() / "state").string(),
                                     "XDG_RUNTIME_DIR=" + dir.path().string(),
                                     "LANG=C.UTF-8",
                                     "QT_QPA_PLATFORM=xcb"};
        // The sanitizers' settings (leak suppressions) reach the programs started here.
        for (const char* name : {"LSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
        }
        return env;
    }
    // Starts tavo in `mode` and waits until its window titled `title` is on screen; its X id.
    std::string open(const char* mode, const char* title) {
        fs::create_directories(dir.path() / "home");
        program = spawn({TAVO_PROGRAM, mode}, baseEnv(), dir.path() / "program.log");
        std::string id;
        waitFor([&] {
            id =
                run({"xdotool", "search", "--onlyvisible", "--name", title}, baseEnv(), dir.path());
            return !id.empty();
        });
        if (!id.empty()) id = id.substr(0, id.find('\n'));
        return id;
    }
    // Focuses `window` and presses the keys through the XTEST extension, as a keyboard would
    // (events sent to a window directly are marked synthetic, and toolkits may drop them).
    void keys(const std::string& window, std::vector<std::string> sequence) {
        run({"xdotool", "windowfocus", "--sync", window}, baseEnv(), dir.path());
        for (const std::string& k : sequence) run({"xdotool", "key", k}, baseEnv(), dir.path());
    }
    void type(const std::string& window, const std::string& text) {
        run({"xdotool", "windowfocus", "--sync", window}, baseEnv(), dir.path());
        run({"xdotool", "type", text}, baseEnv(), dir.path());
    }
    // Waits for the program to end by itself; its exit status.
    int waitForExit() {
        int status = -1;
        EXPECT_TRUE(waitFor([&] { return exited(program, status); }));
        program = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path userFolder() { return dir.path() / "data" / "tavo"; }

    TempFolder dir;
    std::string display;
    pid_t xvfb = -1;
    pid_t program = -1;
    pid_t server = -1;
    pid_t bus = -1;
};

TEST_F(XvfbWindowsTest, PreferencesOpenAloneAndTheChangeIsSavedWhenTheWindowCloses) {
    std::string window = open("--preferences", "tavo 偏好设置");
    ASSERT_FALSE(window.empty()) << test::readFile(dir.path() / "program.log");
    keys(window, {"space", "ctrl+w"});
    EXPECT_EQ(waitForExit(), 0) << test::readFile(dir.path() / "program.log");
    nlohmann::json saved = nlohmann::json::parse(
        test::readFile(dir.path() / "config" / "tavo" / "preferences.json"), nullptr, false);
    ASSERT_TRUE(saved.is_object());
    // The first checkbox is "中文标点", on by default: the space bar turned it off.
    EXPECT_EQ(saved.value("tavo.chinesePunctuation", true), false);
}

TEST_F(XvfbWindowsTest, TheDictionaryManagerAddsAWordThatIsInTheDatabaseAfterwards) {
    std::string window = open("--dictionary-manager", "tavo 词库管理");
    ASSERT_FALSE(window.empty()) << test::readFile(dir.path() / "program.log");
    keys(window, {"ctrl+n"});
    std::string dialog;
    ASSERT_TRUE(waitFor([&] {
        dialog = run({"xdotool", "search", "--onlyvisible", "--name", "添加用户词"}, baseEnv(),
                     dir.path());
        return !dialog.empty();
    }));
    dialog = dialog.substr(0, dialog.find('\n'));
    type(dialog, "ok");
    keys(dialog, {"Tab"});
    type(dialog, "o k");
    keys(dialog, {"Return"});
    ASSERT_TRUE(waitFor([&] {
        return run({"xdotool", "search", "--onlyvisible", "--name", "添加用户词"}, baseEnv(),
                   dir.path())
            .empty();
    }));
    keys(window, {"ctrl+w"});
    EXPECT_EQ(waitForExit(), 0) << test::readFile(dir.path() / "program.log");

    TavoEngine* engine = tavo_engine_new_with_db((userFolder() / "tavo.db").c_str());
    ASSERT_NE(engine, nullptr);
    char* words = tavo_engine_get_user_words(engine);
    std::string list = words != nullptr ? words : "";
    tavo_string_free(words);
    tavo_engine_free(engine);
    EXPECT_NE(list.find("\"text\":\"ok\""), std::string::npos) << list;
}

TEST_F(XvfbWindowsTest, WithTheInputMethodRunningItsOwnWindowOpensInstead) {
    // A private session bus, its address read from the daemon.
    fs::path address = dir.path() / "bus.address";
    bus = spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"},
                {"PATH=/usr/bin:/bin"}, address);
    ASSERT_GT(bus, 0);
    std::string busAddress;
    ASSERT_TRUE(waitFor([&] {
        busAddress = test::readFile(address);
        return busAddress.find('\n') != std::string::npos;
    }));
    busAddress.erase(busAddress.find('\n'));
    std::vector<std::string> env = baseEnv();
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
    fs::create_directories(dir.path() / "home");

    server = spawn({TAVO_WINDOWS_DRIVER, "--serve"}, env, dir.path() / "server.log");
    ASSERT_TRUE(waitFor([&] {
        return run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                    "string:com.tavo.inputmethod.tavo"},
                   env, dir.path())
                   .find("boolean true") != std::string::npos;
    })) << test::readFile(dir.path() / "server.log");

    // The request is handed over and the asking program ends at once, opening nothing itself.
    pid_t asking = spawn({TAVO_PROGRAM, "--dictionary-manager"}, env, dir.path() / "asking.log");
    int status = -1;
    ASSERT_TRUE(waitFor([&] { return exited(asking, status); }));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << test::readFile(dir.path() / "asking.log");
    std::string found;
    EXPECT_TRUE(waitFor([&] {
        found =
            run({"xdotool", "search", "--pid", std::to_string(server), "--name", "tavo 词库管理"},
                env, dir.path());
        return !found.empty();
    }));
}

}  // namespace
}  // namespace tavo::fe
