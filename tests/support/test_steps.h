// A step runner for tests of the job pipeline: the blocking work and the pauses run in place on
// the test's thread, or are held (hold = true) until the test runs them one by one.
#pragma once

#include "jobs/step_runner.h"

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace tulmo::test {

class TestSteps final : public StepRunner {
public:
    void runAside(std::function<void()> work, std::function<void(std::exception_ptr)> done) override
    {
        hand([work = std::move(work), done = std::move(done)] {
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            done(error);
        });
    }
    void after(uint32_t ms, std::function<void()> step) override
    {
        pauses.push_back(ms);
        hand(std::move(step));
    }
    // Runs the next held step; false when none is held.
    bool runNext()
    {
        if (held.empty())
            return false;
        auto next = std::move(held.front());
        held.pop_front();
        next();
        return true;
    }
    // Runs the held steps, and those they hand on, until none is left.
    void runHeld()
    {
        while (runNext()) {
        }
    }

    bool hold = false;
    std::vector<uint32_t> pauses;
    std::deque<std::function<void()>> held;

private:
    void hand(std::function<void()> step)
    {
        if (hold)
            held.push_back(std::move(step));
        else
            step();
    }
};

} // namespace tulmo::test
