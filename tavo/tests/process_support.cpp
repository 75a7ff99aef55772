/*
 * Process helpers for tests that run real programs: fork and exec with output appended to a log, a
 * synchronous run that captures output, and bounded waits that iterate GLib's default main
 * context. Shutdown sends a signal and then reaps the child. A private session bus and private
 * HOME and XDG folders round it out. waitFor is the common loop under waitExit and
 * startSessionBus, so sources attached to the default context keep running during every wait.
 */
#include "tests/process_support.h"

#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tavo::test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool onPath(const char* program) {
    gchar* found = g_find_program_in_path(program);
    const bool ok = found != nullptr;
    g_free(found);
    return ok;
}

pid_t spawn(const std::vector<std::string>& args, const fs::path& output) {
    const pid_t pid = fork();
    if (pid == 0) {
        // Runs in the child. Append mode lets several runs share one log. If the open fails, the
        // child keeps the parent's standard output and error.
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execvp searches PATH. _exit(127) is reached only when exec failed, and it skips the
        // atexit handlers and stdio flushes that exit would repeat in the child.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    // This repeating 10 ms timeout ensures each blocking iteration returns within about 10 ms even
    // when nothing else is pending, so the deadline and `done` are rechecked.
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool ok = done();
    while (!ok && Clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
        ok = done();
    }
    g_source_remove(tick);
    return ok;
}

bool waitExit(pid_t pid, double seconds, int* status) {
    int s = 0;
    // With WNOHANG, waitpid returns 0 while the child runs and returns its pid once it has ended
    // and been reaped.
    const bool ended = waitFor([&] { return waitpid(pid, &s, WNOHANG) == pid; }, seconds);
    if (status != nullptr) *status = s;
    return ended;
}

void stop(pid_t& pid, double seconds) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    if (!waitExit(pid, seconds)) {
        kill(pid, SIGKILL);
        // A blocking reap after SIGKILL, so no zombie is left behind.
        waitpid(pid, nullptr, 0);
    }
    pid = -1;
}

bool socketAnswers(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // snprintf truncates a path longer than sun_path rather than overrunning it.
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

ProgramRun runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    ProgramRun run;
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                     &err, &status, nullptr)) {
        // A program ended by a signal gets status -1, as does one that could not be started.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = out ? out : "";
        run.err = err ? err : "";
    }
    g_free(out);
    g_free(err);
    return run;
}

bool startSessionBus(const fs::path& socket, const fs::path& log, pid_t& pid) {
    const std::string address = "unix:path=" + socket.string();
    // Set before the daemon starts, so this process and every program it spawns later use the
    // private bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    pid =
        spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address}, log);
    return waitFor([&] { return socketAnswers(socket); }, 10);
}

fs::path usePrivateFolders(const std::string& name) {
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return {};
    const fs::path dir = pattern;
    for (const char* sub : {"home", "config", "cache", "data", "state", "runtime"}) {
        fs::create_directories(dir / sub);
    }
    // Mode 0700, because XDG_RUNTIME_DIR must be accessible to its owner alone.
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    return dir;
}

}  // namespace tavo::test
