// How a job's steps continue without blocking the main thread: blocking work (a download and
// print, a confirmation request) runs on a worker and its completion is handed back; a pause
// ends in a step of its own. Every continuation runs on the main thread from its event loop,
// never inside another step.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

namespace tulmo {

class StepRunner {
public:
    virtual ~StepRunner() = default;
    // Runs work aside, then done on the main thread with the work's error (null when none).
    virtual void runAside(std::function<void()> work, std::function<void(std::exception_ptr)> done) = 0;
    // Runs step on the main thread once ms have passed.
    virtual void after(uint32_t ms, std::function<void()> step) = 0;
};

} // namespace tulmo
