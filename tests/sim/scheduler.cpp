/*
 * Draws seeded choices and runs queued events in order of time, then of scheduling, all on one
 * clock. A worker's sleep runs a nested runUntil, so the world keeps moving inside the waiting
 * event, and m_worker tells which worker's code runs now.
 */
#include "tests/sim/scheduler.h"

#include <stdexcept>

namespace tulmo::sim {

int64_t Scheduler::uniform(int64_t low, int64_t high)
{
    // An empty or reversed range gives low instead of building an invalid distribution.
    if (high <= low)
        return low;
    return std::uniform_int_distribution<int64_t>(low, high)(m_rng);
}

bool Scheduler::chance(double p)
{
    if (p <= 0)
        return false;
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_rng) < p;
}

void Scheduler::at(Ms time, int owner, std::function<void()> fn)
{
    // A time in the past is moved up to now, and the growing seq keeps events of equal time in
    // scheduling order.
    m_queue.emplace(Key{std::max(time, m_now), ++m_seq}, Event{owner, std::move(fn)});
}

void Scheduler::dropOwner(int owner)
{
    for (auto it = m_queue.begin(); it != m_queue.end();)
        it = it->second.owner == owner ? m_queue.erase(it) : std::next(it);
}

bool Scheduler::runUntil(Ms until, const std::function<bool()> &stop)
{
    while (!m_halted && !m_queue.empty() && m_queue.begin()->first.time <= until) {
        // The event leaves the queue before it runs, so what it schedules, or a nested runUntil
        // inside it, never sees it again.
        auto node = m_queue.extract(m_queue.begin());
        m_now = node.key().time;
        ++m_events;
        node.mapped().fn();
        if (afterEvent)
            afterEvent();
        if (m_halted || (stop && stop()))
            return false;
    }
    if (m_halted)
        return false;
    m_now = std::max(m_now, until);
    return true;
}

void Scheduler::runAsWorker(Worker &worker, const std::function<void()> &work)
{
    Worker *outer = m_worker;
    m_worker = &worker;
    try {
        work();
    } catch (...) {
        m_worker = outer;
        throw;
    }
    m_worker = outer;
}

void Scheduler::sleep(Ms ms)
{
    Worker *worker = m_worker;
    if (!worker)
        throw std::logic_error("a blocking wait on the main thread");
    // A halted world moves no more: work that waits would wait for ever.
    if (worker->killed || m_halted)
        throw Killed{};
    // Main-thread code runs meanwhile: it is not the worker's.
    m_worker = nullptr;
    // The nested loop stops after the event that kills this worker, so its work unwinds without
    // sitting out the rest of its wait.
    runUntil(m_now + ms, [worker] { return worker->killed; });
    m_worker = worker;
    if (worker->killed || m_halted)
        throw Killed{};
}

} // namespace tulmo::sim
