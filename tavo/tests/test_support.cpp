/*
 * Gives every test run a private HOME and private XDG data, config and state folders, and provides
 * helpers that make scratch folders and read back files, log messages and file modes. The global
 * PrivateHome environment sets these variables before the first test. TempFolder builds on that
 * HOME, so a TempFolder must be created inside a test, after that setup. Two helpers run a
 * caller's body somewhere else and report only whether it ended as expected:
 * finishesWithoutWaitingOn runs it on a thread, and runWithFileSizeLimit runs it in a forked
 * child.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>
#include <sstream>

namespace tavo::fe::test {

namespace fs = std::filesystem;

namespace {

// Every test runs with HOME and the XDG folders inside one private folder, so nothing can reach
// the real per-user folders.
class PrivateHome : public ::testing::Environment {
  public:
    void SetUp() override {
        // mkdtemp replaces the six X's in the buffer itself, so the string's own storage is passed
        // in, and the returned pointer names the folder it created.
        std::string pattern = (fs::temp_directory_path() / "tavo-fe-test-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(root_ / "home");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        // Each XDG variable gets its own subfolder next to home, so the three kinds of per-user
        // files land in separate places during tests.
        for (auto [variable, folder] : {std::pair{"XDG_DATA_HOME", "data"},
                                        {"XDG_CONFIG_HOME", "config"},
                                        {"XDG_STATE_HOME", "state"}}) {
            fs::create_directories(root_ / folder);
            ::setenv(variable, (root_ / folder).c_str(), 1);
        }
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing during teardown.
        fs::remove_all(root_, ec);
    }
    static fs::path root_;
};
fs::path PrivateHome::root_;

// This runs during static initialization. Google Test takes ownership of the environment and calls
// its SetUp before any test starts.
[[maybe_unused]] auto* const kPrivateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

}  // namespace

TempFolder::TempFolder() {
    // This relies on the HOME that PrivateHome set, so every TempFolder ends up inside the run's
    // private root.
    std::string pattern = (fs::path(::getenv("HOME")) / "tmp-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Removal errors are ignored, so a folder the test already deleted does not matter.
    fs::remove_all(path_, ec);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    // For a missing file the stream has nothing to copy, so the result is an empty string. Pollers
    // such as waitForNotification rely on this.
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<std::string> readLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    // getline drops the line feed but keeps any carriage return. A missing file gives an empty
    // vector.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> logMessages(const fs::path& folder) {
    std::vector<std::string> messages;
    for (const std::string& line : readLines(folder / "debug.log")) {
        // Only the first "] " counts: "[12:00] a] b" gives "a] b". A line without "] " is kept
        // whole.
        std::size_t end = line.find("] ");
        messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return messages;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int modeOf(const fs::path& path) {
    struct stat st {};
    // lstat describes a link itself rather than its target, so a planted link reports the link's
    // own mode.
    if (::lstat(path.c_str(), &st) != 0) return -1;
    // The mask removes the file type bits and keeps the permission, setuid, setgid and sticky
    // bits: a private regular file gives 0600.
    return static_cast<int>(st.st_mode & 07777);
}

bool finishesWithoutWaitingOn(const fs::path& fifo, const std::function<void()>& body) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    // It may wait again on its next open, so both ends are opened until it has ended.
    std::signal(SIGPIPE, SIG_IGN);
    do {
        // On Linux, opening a FIFO with O_RDWR holds both ends without blocking, so an open in the
        // body that waits for the other end completes.
        int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    return false;
}

bool runWithFileSizeLimit(std::uintmax_t limit, const std::function<void()>& body) {
    pid_t child = ::fork();
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit size {
            static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)
        };
        // Exit status 2 makes the parent return false when the limit cannot be set.
        if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(2);
        body();
        ::_exit(0);
    }
    int status = 0;
    // A failed fork or wait also counts as not ending normally.
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace tavo::fe::test

// Programs that need an object alive around the tests (the widget tests' application) bring
// their own main.
#ifndef TAVO_TEST_OWN_MAIN
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
#endif
