// Starting processes on POSIX systems: detached through a double fork, so no zombie is left behind, or in place.

#include "common/process_launch.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velquin
{

namespace
{

/// A pipe whose ends close on exec. macOS has no pipe2; there the flag is set right after (the pet starts
/// processes from the event-loop thread only, so no other fork can slip in between).
int cloexec_pipe(int fds[2])
{
#if defined(__APPLE__)
    if (::pipe(fds) != 0) {
        return -1;
    }
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return 0;
#else
    return ::pipe2(fds, O_CLOEXEC);
#endif
}

/// The program and its arguments as exec takes them, ended by a null; they point into `launch`.
std::vector<char*> argv_of(const ProcessLaunch& launch)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const auto& argument : launch.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

} // namespace

void start_detached(const ProcessLaunch& launch)
{
    // Report exec failures back through a close-on-exec pipe; a double fork leaves no zombie behind.
    int report[2];
    if (cloexec_pipe(report) != 0) {
        throw std::runtime_error(std::string("cannot start ") + launch.program + ": " + std::strerror(errno));
    }
    const pid_t first = ::fork();
    if (first < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw std::runtime_error(std::string("cannot start ") + launch.program + ": " + std::strerror(error));
    }
    if (first == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t second = ::fork();
        if (second != 0) {
            ::_exit(second < 0 ? 1 : 0);
        }
        if (::chdir(launch.working_folder.c_str()) != 0) {
            const int error = errno;
            [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
            ::_exit(127);
        }
        const int null_fd = ::open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            ::dup2(null_fd, STDIN_FILENO);
        }
        std::vector<char*> argv = argv_of(launch);
        ::execvp(launch.program.c_str(), argv.data());
        const int error = errno;
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    ::waitpid(first, &status, 0);
    int child_error = 0;
    const ssize_t got = ::read(report[0], &child_error, sizeof child_error);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        throw std::runtime_error(std::string("cannot start ") + launch.program + ": " + std::strerror(child_error));
    }
}

int run_in_place(const ProcessLaunch& launch)
{
    std::vector<char*> argv = argv_of(launch);
    ::execv(launch.program.c_str(), argv.data());
    throw std::runtime_error(std::string("cannot start ") + launch.program + ": " + std::strerror(errno));
}

} // namespace velquin
