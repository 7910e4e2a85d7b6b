/*
 * Runs a program as a child process and collects both its output streams under one deadline. Three
 * close-on-exec pipes link the two sides: two carry output, and the third tells the parent whether
 * the program started at all. The parent first waits for that report, then polls the output pipes
 * until both close, then waits for the exit status. A time-out in either of the last two phases
 * ends in the same kill of the whole process group.
 */
#include "panel/child_process.hpp"

#include "common/text.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velquin::panel
{

namespace
{

std::runtime_error start_error(const ProcessLaunch& launch, int error)
{
    return std::runtime_error("cannot start " + launch.program + ": " + std::strerror(error));
}

// Whole numbers print without decimals, so 5.0 gives "5" and 2.5 gives "2.5".
std::string seconds_text(double seconds)
{
    if (seconds == std::floor(seconds)) {
        return std::to_string(static_cast<long long>(seconds));
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", seconds);
    return buffer;
}

// Resetting to -1 makes a second close harmless and also marks the stream as finished for the
// polling loop.
void close_fd(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

ProcessOutput run_and_wait(const ProcessLaunch& launch, double timeout_seconds)
{
    // Starting at -1 lets the clean-up below skip pipes that were never created.
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    int report[2] = {-1, -1};
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
        // Saved first, because closing descriptors can overwrite errno.
        const int error = errno;
        for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1], &report[0], &report[1]}) {
            close_fd(*fd);
        }
        throw start_error(launch, error);
    }
    // Built before the fork, since allocating memory in the child of a multi-threaded process can
    // deadlock. The pointers borrow the strings of launch.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const auto& argument : launch.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        for (int* fd : {&out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1], &report[0], &report[1]}) {
            close_fd(*fd);
        }
        throw start_error(launch, error);
    }
    if (child == 0) {
        // A group of its own, so a time-out ends the program and whatever it started.
        ::setpgid(0, 0);
        int error = 0;
        if (!launch.working_folder.empty() && ::chdir(launch.working_folder.c_str()) != 0) {
            error = errno;
        } else {
            const int null_fd = ::open("/dev/null", O_RDONLY);
            if (null_fd >= 0) {
                ::dup2(null_fd, STDIN_FILENO);
            }
            ::dup2(out_pipe[1], STDOUT_FILENO);
            ::dup2(err_pipe[1], STDERR_FILENO);
            ::execvp(launch.program.c_str(), argv.data());
            error = errno;
        }
        // Reached only when chdir or execvp failed. The parent reads this errno and throws it as
        // the start error.
        [[maybe_unused]] auto written = ::write(report[1], &error, sizeof error);
        ::_exit(127);
    }
    ::setpgid(child, child); // also from here, so the group exists before any kill below
    // The parent must drop its write ends, or its reads would never see end of file.
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    close_fd(report[1]);

    // Blocks until the child reports an error or a successful exec closes the pipe, which reads as
    // 0 bytes.
    int child_error = 0;
    const ssize_t got = ::read(report[0], &child_error, sizeof child_error);
    close_fd(report[0]);
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        close_fd(out_pipe[0]);
        close_fd(err_pipe[0]);
        ::waitpid(child, nullptr, 0);
        throw start_error(launch, child_error);
    }

    std::string out_bytes;
    std::string err_bytes;
    // The clock starts only after the program has started.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    bool timed_out = false;
    while (out_pipe[0] >= 0 || err_pipe[0] >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        // poll skips a negative descriptor and leaves its revents at 0, so a closed stream needs
        // no special case.
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        // Waits at most a second per round: with 2500 ms left, a silent program takes rounds of
        // about 1000, 1000 and 500 ms.
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive with data still in the pipe, so it leads to a read as well;
            // only a read of 0 bytes or a real error closes the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out_bytes : err_bytes).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close_fd(i == 0 ? out_pipe[0] : err_pipe[0]);
            }
        }
    }
    int status = 0;
    if (!timed_out) {
        // Output closed; the program may still be running (it closed its streams), so the deadline still holds.
        for (;;) {
            const pid_t done = ::waitpid(child, &status, WNOHANG);
            if (done == child) {
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                timed_out = true;
                break;
            }
            ::usleep(10000);
        }
    }
    close_fd(out_pipe[0]);
    close_fd(err_pipe[0]);
    // The child has not been reaped on this path, so its number still names its own group. This
    // also ends a background process that kept the output open after the program itself had
    // exited.
    if (timed_out) {
        ::kill(-child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        throw std::runtime_error(launch.program + " timed out after " + seconds_text(timeout_seconds) + " seconds");
    }
    ProcessOutput result;
    // Exit code 3 stays 3; a program killed by signal 9 gives 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Cleaned only once complete, because a multi-byte character may be split between two reads.
    result.out = text::sanitize_utf8(out_bytes);
    result.err = text::sanitize_utf8(err_bytes);
    return result;
}

} // namespace velquin::panel
