#include "platform/stop_requests.h"

#include <windows.h>

#include <mutex>

namespace tulmo::platform {

namespace {

std::mutex g_mutex;
std::function<void(const std::string &)> g_onStop;
HANDLE g_ended = nullptr; // set when the watcher goes: the agent has ended in order

const char *eventName(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return "CTRL_C_EVENT";
    case CTRL_BREAK_EVENT:
        return "CTRL_BREAK_EVENT";
    case CTRL_CLOSE_EVENT:
        return "CTRL_CLOSE_EVENT";
    case CTRL_LOGOFF_EVENT:
        return "CTRL_LOGOFF_EVENT";
    case CTRL_SHUTDOWN_EVENT:
        return "CTRL_SHUTDOWN_EVENT";
    default:
        return "console event";
    }
}

// Runs on a thread the system starts. For a closed console, log-off and shut-down the system
// ends the process as soon as this returns, so it waits for the agent's orderly end (the
// system's own time limit still applies).
BOOL WINAPI onConsoleEvent(DWORD event)
{
    HANDLE ended = nullptr;
    {
        const std::lock_guard lock(g_mutex);
        if (!g_onStop)
            return FALSE;
        g_onStop(eventName(event));
        ended = g_ended;
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(ended, INFINITE);
    return TRUE;
}

} // namespace

struct StopRequests::State {
    bool installed = false;
};

StopRequests::StopRequests(std::function<void(const std::string &)> onStop)
    : m_state(std::make_unique<State>())
{
    {
        const std::lock_guard lock(g_mutex);
        if (g_ended == nullptr)
            g_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (g_ended == nullptr)
            return;
        ResetEvent(g_ended);
        g_onStop = std::move(onStop);
    }
    m_state->installed = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != FALSE;
}

StopRequests::~StopRequests()
{
    if (m_state->installed)
        SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    const std::lock_guard lock(g_mutex);
    g_onStop = nullptr;
    // The event stays open: a handler still waiting on it returns and the process ends.
    if (g_ended != nullptr)
        SetEvent(g_ended);
}

bool StopRequests::watching() const
{
    return m_state->installed;
}

} // namespace tulmo::platform
