/*
 * Turns termination signals into bytes on a non-blocking pipe that an event loop can watch.
 * termination_signal_fd creates the pipe before installing the handlers, so the handler has a
 * descriptor to write to.
 */
#include "common/termination_signals.hpp"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velquin
{

namespace
{

int g_pipe[2] = {-1, -1};
std::atomic<int> g_last_signal{0};

void on_signal(int number)
{
    // Stored before the write, so whoever the byte wakes finds the number already there.
    g_last_signal.store(number);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1); // async-signal-safe
}

} // namespace

int termination_signal_fd()
{
    // The initialiser runs once; later calls return the same result, even -1.
    static const int fd = [] {
#if defined(__APPLE__)
        // No pipe2 on macOS; nothing else runs yet when the pet installs its handlers.
        if (::pipe(g_pipe) != 0) {
            return -1;
        }
        for (const int fd : g_pipe) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
#else
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            return -1;
        }
#endif
        struct sigaction action {
        };
        action.sa_handler = on_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
            ::sigaction(number, &action, nullptr);
        }
        return g_pipe[0];
    }();
    return fd;
}

void drain_termination_signals()
{
    if (g_pipe[0] < 0) {
        return;
    }
    char drained[16];
    // Reading stops once the non-blocking pipe is empty; several pending signals are cleared
    // together.
    while (::read(g_pipe[0], drained, sizeof drained) > 0) { }
}

int last_termination_signal()
{
    return g_last_signal.load();
}

} // namespace velquin
