// Requests from outside to end the agent in order: SIGTERM, SIGINT and SIGHUP on POSIX systems;
// on Windows the console's control events (Ctrl+C, Ctrl+Break, a closed console, log-off,
// shut-down). The end of a Windows session sent to the window (WM_QUERYENDSESSION,
// WM_ENDSESSION) reaches the program through Qt's session signals instead.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace tulmo::platform {

class StopRequests {
public:
    // onStop is called on a thread of the watcher's own (or the system's), once per request, with
    // the request's name ("SIGTERM", "CTRL_CLOSE_EVENT", ...); it only hands the request on.
    explicit StopRequests(std::function<void(const std::string &)> onStop);
    // The system's default handling is back when this returns, and the watcher's thread is joined.
    // On Windows a closed console waits for this before the system ends the process.
    ~StopRequests();
    StopRequests(const StopRequests &) = delete;
    StopRequests &operator=(const StopRequests &) = delete;

    // False when the handlers could not be installed; requests then end the process as before.
    bool watching() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tulmo::platform
