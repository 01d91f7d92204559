// The step runner of the program: one owned worker thread takes the blocking work and the pauses
// in the order given, and hands each completion back through the main thread's queue. When the
// runner goes, a pause is cut short, the worker is joined, and completions not yet run do nothing.
#pragma once

#include "jobs/step_runner.h"
#include "protocol/handback_queue.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tulmo {

class WorkerStepRunner final : public StepRunner {
public:
    explicit WorkerStepRunner(std::shared_ptr<HandBackQueue> queue);
    ~WorkerStepRunner() override;
    WorkerStepRunner(const WorkerStepRunner &) = delete;
    WorkerStepRunner &operator=(const WorkerStepRunner &) = delete;

    void runAside(std::function<void()> work, std::function<void(std::exception_ptr)> done) override;
    void after(uint32_t ms, std::function<void()> step) override;

private:
    struct Task {
        std::function<void()> work; // empty for a pause
        uint32_t pauseMs = 0;
        std::function<void(std::exception_ptr)> done;
    };
    void push(Task task);
    void run(std::stop_token stop);

    std::shared_ptr<HandBackQueue> m_queue;
    // Completions check it on the main thread: gone means the runner's owner is gone too.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Task> m_tasks;
    std::jthread m_worker; // last: started after, and joined before, what it uses
};

} // namespace tulmo
