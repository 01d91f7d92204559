// The simulated world's one clock and its one line of events. Every event runs on the thread that
// calls run(), one at a time, in the order of its time and then of its scheduling; nothing else in
// the world moves in between. Work that the real program does on a worker thread runs on a Fiber:
// a thread of its own that runs only while the scheduler waits for it, and hands control back
// whenever it waits on simulated time. So a seed gives the same run, event for event.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>

namespace tulmo::sim {

using Ms = int64_t;

// Thrown in a fiber of an agent the simulation killed, at its next wait or world call, to unwind
// its work as the end of the process would end it.
struct Killed {};

class Fiber;

class Scheduler {
public:
    explicit Scheduler(uint64_t seed) : m_rng(seed) {}
    ~Scheduler();
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;

    [[nodiscard]] Ms now() const { return m_now; }
    [[nodiscard]] uint64_t events() const { return m_events; }

    // Seeded choices; only ever drawn on the thread that holds control.
    [[nodiscard]] int64_t uniform(int64_t low, int64_t high); // both ends included
    [[nodiscard]] bool chance(double p);

    // Runs fn at time (never before now). owner: the agent's life it belongs to (0: the world),
    // so a killed agent's events can be dropped with it.
    void at(Ms time, int owner, std::function<void()> fn);
    void after(Ms delay, int owner, std::function<void()> fn) { at(m_now + delay, owner, std::move(fn)); }
    void dropOwner(int owner);

    // Runs events up to and including time until, or until stop() holds after an event; then the
    // clock stands at until (unless stopped early). Returns false when stopped early.
    bool runUntil(Ms until, const std::function<bool()> &stop = {});
    // Events due at until or before remain.
    [[nodiscard]] bool idleUntil(Ms until) const;

    // Called after every event (invariants).
    std::function<void()> afterEvent;

    // Fibers: started by the scheduler, owned by it until they end.
    Fiber &startFiber(int owner, std::string name, std::function<void()> body);
    // Resumes every fiber of owner with Killed at its next wait until each has ended.
    void killFibers(int owner);
    // The fiber running now; null on the scheduler's own thread.
    [[nodiscard]] static Fiber *currentFiber();
    // Waits ms of simulated time inside the current fiber (throws Killed for a killed one).
    void sleep(Ms ms);

private:
    friend class Fiber;
    struct Key {
        Ms time;
        uint64_t seq;
        bool operator<(const Key &other) const
        {
            return time != other.time ? time < other.time : seq < other.seq;
        }
    };
    struct Event {
        int owner;
        std::function<void()> fn;
    };
    void reapFibers();

    std::mt19937_64 m_rng;
    Ms m_now = 0;
    uint64_t m_seq = 0;
    uint64_t m_events = 0;
    std::map<Key, Event> m_queue;
    std::list<std::unique_ptr<Fiber>> m_fibers;
};

class Fiber {
public:
    Fiber(Scheduler &scheduler, int owner, std::string name, std::function<void()> body);
    ~Fiber();
    Fiber(const Fiber &) = delete;
    Fiber &operator=(const Fiber &) = delete;

    // From the scheduler's thread: lets the fiber run until it waits or ends.
    void resume();
    // From the fiber's own thread: hands control back until resumed; throws Killed once killed.
    void yield();

    [[nodiscard]] int owner() const { return m_owner; }
    [[nodiscard]] const std::string &name() const { return m_name; }
    [[nodiscard]] bool ended() const { return m_ended; }
    [[nodiscard]] bool killed() const { return m_killed; }
    void kill() { m_killed = true; }
    // Throws Killed when the fiber's agent is gone.
    void checkAlive() const;

private:
    Scheduler &m_scheduler;
    int m_owner;
    std::string m_name;
    std::function<void()> m_body;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_running = false; // the fiber holds control
    bool m_ended = false;
    bool m_killed = false;
    std::thread m_thread;
};

} // namespace tulmo::sim
