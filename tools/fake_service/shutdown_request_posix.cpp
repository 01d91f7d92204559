#include "shutdown_request.h"

#include <pthread.h>

#include <csignal>
#include <thread>

namespace tulmo::fake {

namespace {

sigset_t ShutdownSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

// Signals are taken by one waiting thread, so they never interrupt the server's threads.
void CatchShutdownRequests()
{
    const sigset_t signals = ShutdownSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

void WhenShutdownRequested(std::function<void()> onRequest)
{
    std::thread([onRequest = std::move(onRequest)] {
        const sigset_t signals = ShutdownSignals();
        int received = 0;
        sigwait(&signals, &received);
        onRequest();
    }).detach();
}

} // namespace tulmo::fake
