#include "shutdown_request.h"

#include <windows.h>

#include <mutex>

namespace tulmo::fake {

namespace {

std::mutex g_lock;
std::function<void()> g_onRequest;

// The system runs this on a thread of its own for Ctrl+C, Ctrl+Break and closing the console.
BOOL WINAPI OnControlEvent(DWORD)
{
    std::function<void()> onRequest;
    {
        const std::lock_guard<std::mutex> hold(g_lock);
        onRequest = std::move(g_onRequest);
        g_onRequest = nullptr;
    }
    if (onRequest)
        onRequest();
    return TRUE;
}

} // namespace

void CatchShutdownRequests()
{
    SetConsoleCtrlHandler(OnControlEvent, TRUE);
}

void WhenShutdownRequested(std::function<void()> onRequest)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    g_onRequest = std::move(onRequest);
}

} // namespace tulmo::fake
