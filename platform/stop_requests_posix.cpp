/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls of onStop on a watcher thread through a pipe. The
 * handler writes the signal number as one byte to the pipe's non-blocking write end. The thread
 * reads each byte and passes on the signal's name. The destructor restores the earlier handlers,
 * writes a zero byte to end the thread, joins it, and closes both ends. g_writeFd is one global
 * shared by the handler and the instance that set it.
 */
#include "platform/stop_requests.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace tulmo::platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write: the signal's number goes through a pipe to the watcher's thread.
volatile sig_atomic_t g_writeFd = -1;

extern "C" void onStopSignal(int signal)
{
    // write may change errno, and the interrupted code may be about to read it.
    const int savedErrno = errno;
    // Signal numbers are positive and fit in a byte, which leaves 0 free as the watcher's stop
    // mark.
    const auto byte = static_cast<unsigned char>(signal);
    if (g_writeFd >= 0)
        (void)!write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal";
    }
}

} // namespace

struct StopRequests::State {
    int fds[2] = {-1, -1};
    // previous[i] holds the action that kSignals[i] had before, and the destructor puts it back by
    // the same index.
    struct sigaction previous[std::size(kSignals)] = {};
    bool installed = false;
    std::jthread watcher;
};

StopRequests::StopRequests(std::function<void(const std::string &)> onStop)
    : m_state(std::make_unique<State>())
{
    State &state = *m_state;
    if (pipe2(state.fds, O_CLOEXEC) != 0)
        return;
    // A burst of signals must never block the handler.
    fcntl(state.fds[1], F_SETFL, fcntl(state.fds[1], F_GETFL) | O_NONBLOCK);
    g_writeFd = state.fds[1];
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes many interrupted system calls restart instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &state.previous[i]);
    state.installed = true;

    // A byte 0 from the destructor ends the watcher.
    state.watcher = std::jthread([readFd = state.fds[0], onStop = std::move(onStop)] {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = read(readFd, &byte, 1);
            if (n < 0 && errno == EINTR)
                continue;
            // n == 0 means the write end was closed; other read errors also end the watcher.
            if (n <= 0 || byte == 0)
                return;
            onStop(signalName(byte));
        }
    });
}

StopRequests::~StopRequests()
{
    State &state = *m_state;
    if (state.installed) {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            sigaction(kSignals[i], &state.previous[i], nullptr);
        // Bytes already in the pipe are read first, so signals caught before the restore still
        // reach onStop before the zero ends the loop.
        const unsigned char stop = 0;
        (void)!write(state.fds[1], &stop, 1);
        if (state.watcher.joinable())
            state.watcher.join();
        g_writeFd = -1;
    }
    for (int &fd : state.fds)
        if (fd >= 0)
            ::close(fd);
}

bool StopRequests::watching() const
{
    return m_state->installed;
}

} // namespace tulmo::platform
