// Ctrl+C and termination requests for the stand-in program, turned into one call on a thread
// of its own: POSIX signals, or the console's control events on Windows.
#pragma once

#include <functional>

namespace tulmo::fake {

// Call before any other thread starts: on POSIX the signals are blocked in every thread.
void CatchShutdownRequests();
// onRequest runs once, when the first request arrives.
void WhenShutdownRequested(std::function<void()> onRequest);

} // namespace tulmo::fake
