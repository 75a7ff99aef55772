#include "platform/linux/posix_process_runner.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavo::fe {

bool PosixProcessRunner::startDetached(const std::filesystem::path& program,
                                       const std::vector<std::string>& arguments,
                                       std::string& error) {
    std::vector<std::string> argvStrings{program.string()};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) {
        error = std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        // A second fork, so the program is nobody's child here and never left a zombie.
        if (::fork() != 0) ::_exit(0);
        ::execv(argv[0], argv.data());
        int code = errno;
        (void)!::write(pipeFds[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    int code = 0;
    ssize_t n = ::read(pipeFds[0], &code, sizeof code);
    ::close(pipeFds[0]);
    if (n == sizeof code) {
        error = std::strerror(code);
        return false;
    }
    return true;
}

}  // namespace tavo::fe
