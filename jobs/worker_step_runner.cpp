/*
 * Runs queued tasks one by one, in FIFO order, on a single owned thread. runAside queues work
 * whose outcome goes to done, and after queues a pause whose done is the step. Each completion is
 * posted to the hand-back queue, guarded by a shared flag that the destructor clears.
 */
#include "jobs/worker_step_runner.h"

#include <chrono>

namespace tulmo {

WorkerStepRunner::WorkerStepRunner(std::shared_ptr<HandBackQueue> queue)
    : m_queue(std::move(queue)), m_worker([this](std::stop_token stop) { run(stop); })
{
}

WorkerStepRunner::~WorkerStepRunner()
{
    *m_alive = false;
    m_worker.request_stop();
    m_wake.notify_all();
}

void WorkerStepRunner::runAside(std::function<void()> work, std::function<void(std::exception_ptr)> done)
{
    push(Task{std::move(work), 0, std::move(done)});
}

void WorkerStepRunner::after(uint32_t ms, std::function<void()> step)
{
    push(Task{{}, ms, [step = std::move(step)](std::exception_ptr) { step(); }});
}

void WorkerStepRunner::push(Task task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

void WorkerStepRunner::run(std::stop_token stop)
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            // Returns false only when stop is requested while no task is queued; tasks already
            // queued still come out first.
            if (!m_wake.wait(lock, stop, [this] { return !m_tasks.empty(); }))
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        std::exception_ptr error;
        if (task.work) {
            try {
                // A throw from the work is kept and handed to done instead of ending the thread.
                task.work();
            } catch (...) {
                error = std::current_exception();
            }
        } else {
            std::unique_lock lock(m_mutex);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(task.pauseMs);
            // The predicate never holds, so only a stop ends the pause early, and a stopped pause
            // never posts its step.
            if (m_wake.wait_until(lock, stop, until, [] { return false; }) || stop.stop_requested())
                return;
        }
        // After the lines the work handed back itself, so the log keeps its order.
        m_queue->post([alive = std::weak_ptr<bool>(m_alive), done = std::move(task.done), error] {
            const auto live = alive.lock();
            if (live && *live)
                done(error);
        });
    }
}

} // namespace tulmo
