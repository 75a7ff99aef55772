#pragma once
// What every test that runs real programs shares, whatever framework it drives: starting and
// stopping processes by their PID, waiting with bounded timeouts while GLib's main context runs,
// and private folders that keep the programs away from the user's own.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavo::test {

std::string readFile(const std::filesystem::path& path);
bool onPath(const char* program);

// Starts `args` with standard output and error appended to `output`; the child's PID.
pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& output);
// Runs the main context until `done` holds or `seconds` pass; true when it held.
bool waitFor(const std::function<bool()>& done, double seconds);
// Waits for `pid` to end; true when it did within `seconds`.
bool waitExit(pid_t pid, double seconds, int* status = nullptr);
// SIGTERM, a wait of at most `seconds`, then SIGKILL; sets `pid` to -1.
void stop(pid_t& pid, double seconds = 5);
bool socketAnswers(const std::filesystem::path& path);

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};
// Runs a program to its end (searched on PATH), keeping its output.
ProgramRun runProgram(const std::vector<std::string>& args);

// Starts a private session bus on `socket` (its output appended to `log`) and points
// DBUS_SESSION_BUS_ADDRESS at it. `pid` is set as soon as it runs, so the caller stops it even
// when it never answers; true when it answered within 10 seconds.
bool startSessionBus(const std::filesystem::path& socket, const std::filesystem::path& log,
                     pid_t& pid);

// Makes a new folder /tmp/<name>-XXXXXX with home, config, cache, data, state and runtime in it
// (runtime open to the user alone) and points HOME and the XDG user folders there, for this
// process and the programs it starts. The folder; empty when it could not be made.
std::filesystem::path usePrivateFolders(const std::string& name);

}  // namespace tavo::test
