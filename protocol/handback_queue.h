// The main thread's first-in-first-out queue of work handed over by other threads. Items run in
// the order queued, wherever the main thread processes events (its loop, modal windows). An
// error escaping an item is shown in the error box; the next item still runs.
#pragma once

#include <functional>

namespace tulmo {

class HandBackQueue {
public:
    virtual ~HandBackQueue() = default;
    // Thread-safe.
    virtual void post(std::function<void()> item) = 0;
};

} // namespace tulmo
