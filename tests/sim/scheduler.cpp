#include "tests/sim/scheduler.h"

#include <stdexcept>

namespace tulmo::sim {

namespace {
thread_local Fiber *t_current = nullptr;
}

Scheduler::~Scheduler()
{
    for (auto &fiber : m_fibers)
        fiber->kill();
    for (auto &fiber : m_fibers)
        for (int i = 0; i < 1000 && !fiber->ended(); ++i)
            fiber->resume();
    m_fibers.clear();
}

int64_t Scheduler::uniform(int64_t low, int64_t high)
{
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
    m_queue.emplace(Key{std::max(time, m_now), ++m_seq}, Event{owner, std::move(fn)});
}

void Scheduler::dropOwner(int owner)
{
    for (auto it = m_queue.begin(); it != m_queue.end();)
        it = it->second.owner == owner ? m_queue.erase(it) : std::next(it);
}

bool Scheduler::idleUntil(Ms until) const
{
    return m_queue.empty() || m_queue.begin()->first.time > until;
}

bool Scheduler::runUntil(Ms until, const std::function<bool()> &stop)
{
    while (!m_queue.empty() && m_queue.begin()->first.time <= until) {
        auto node = m_queue.extract(m_queue.begin());
        m_now = node.key().time;
        ++m_events;
        node.mapped().fn();
        reapFibers();
        if (afterEvent)
            afterEvent();
        if (stop && stop())
            return false;
    }
    m_now = std::max(m_now, until);
    return true;
}

Fiber &Scheduler::startFiber(int owner, std::string name, std::function<void()> body)
{
    m_fibers.push_back(std::make_unique<Fiber>(*this, owner, std::move(name), std::move(body)));
    Fiber &fiber = *m_fibers.back();
    at(m_now, owner, [&fiber] { fiber.resume(); });
    return fiber;
}

void Scheduler::killFibers(int owner)
{
    dropOwner(owner);
    for (auto &fiber : m_fibers) {
        if (fiber->owner() != owner)
            continue;
        fiber->kill();
        // Work that catches everything may wait again; each wait throws anew.
        for (int i = 0; i < 1000 && !fiber->ended(); ++i)
            fiber->resume();
        if (!fiber->ended())
            throw std::logic_error("a killed fiber does not end: " + fiber->name());
    }
    dropOwner(owner);
    reapFibers();
}

Fiber *Scheduler::currentFiber()
{
    return t_current;
}

void Scheduler::sleep(Ms ms)
{
    Fiber *fiber = t_current;
    if (!fiber)
        throw std::logic_error("a blocking wait on the main thread");
    fiber->checkAlive();
    at(m_now + ms, fiber->owner(), [fiber] { fiber->resume(); });
    fiber->yield();
}

void Scheduler::reapFibers()
{
    m_fibers.remove_if([](const std::unique_ptr<Fiber> &fiber) { return fiber->ended(); });
}

Fiber::Fiber(Scheduler &scheduler, int owner, std::string name, std::function<void()> body)
    : m_scheduler(scheduler), m_owner(owner), m_name(std::move(name)), m_body(std::move(body))
{
    m_thread = std::thread([this] {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_running; });
        }
        t_current = this;
        try {
            if (!m_killed)
                m_body();
        } catch (const Killed &) {
        }
        t_current = nullptr;
        m_body = nullptr; // what it holds goes on this thread, while it still holds control
        std::lock_guard lock(m_mutex);
        m_ended = true;
        m_running = false;
        m_wake.notify_all();
    });
}

Fiber::~Fiber()
{
    if (!m_ended) {
        m_killed = true;
        for (int i = 0; i < 1000 && !m_ended; ++i)
            resume();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void Fiber::resume()
{
    std::unique_lock lock(m_mutex);
    if (m_ended)
        return;
    m_running = true;
    m_wake.notify_all();
    m_wake.wait(lock, [this] { return !m_running; });
}

void Fiber::yield()
{
    {
        std::unique_lock lock(m_mutex);
        m_running = false;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_running; });
    }
    checkAlive();
}

void Fiber::checkAlive() const
{
    if (m_killed)
        throw Killed{};
}

} // namespace tulmo::sim
