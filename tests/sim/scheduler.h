// The simulated world's one clock and its one line of events. Every event runs on one thread, one
// at a time, in the order of its time and then of its scheduling; so a seed gives the same run,
// event for event. What the real program does on a worker thread runs here inside an event of
// its own; when that work waits (a download, the print tool, a look at CUPS), the world goes on
// around it, main-thread hand-backs included, until its wait is over: the worker's view of a
// concurrent program, without threads.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>

namespace tulmo::sim {

using Ms = int64_t;

// Thrown in the work of an agent the simulation killed, at its next wait, to unwind it as the end
// of the process would end it.
struct Killed {};

// Work under way on a worker: which agent's, and whether that agent is gone.
struct Worker {
    int owner = 0;
    bool killed = false;
};

class Scheduler {
public:
    explicit Scheduler(uint64_t seed) : m_rng(seed) {}
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;

    [[nodiscard]] Ms now() const { return m_now; }
    [[nodiscard]] uint64_t events() const { return m_events; }

    // Seeded choices.
    [[nodiscard]] int64_t uniform(int64_t low, int64_t high); // both ends included
    [[nodiscard]] bool chance(double p);

    // Runs fn at time (never before now). owner: the agent's life it belongs to (0: the world),
    // so a killed agent's events can be dropped with it.
    void at(Ms time, int owner, std::function<void()> fn);
    void after(Ms delay, int owner, std::function<void()> fn) { at(m_now + delay, owner, std::move(fn)); }
    void dropOwner(int owner);

    // Runs events up to and including time until, or until stop() holds after an event; then the
    // clock stands at until (unless stopped early). Returns false when stopped early. May be
    // called inside an event (a modal window's loop, a worker's wait).
    bool runUntil(Ms until, const std::function<bool()> &stop = {});

    // Stops every loop, nested ones too, after the event under way (a rule was broken).
    void halt() { m_halted = true; }
    [[nodiscard]] bool halted() const { return m_halted; }

    // Called after every event (the invariants).
    std::function<void()> afterEvent;

    // Runs work as a worker's, now; waits inside it go through sleep().
    void runAsWorker(Worker &worker, const std::function<void()> &work);
    // The worker whose code runs now; null in main-thread code.
    [[nodiscard]] Worker *currentWorker() const { return m_worker; }
    // A worker waits ms of simulated time while the world goes on; throws Killed for a killed
    // one. A wait in main-thread code is a fault of the agent (logic_error).
    void sleep(Ms ms);

private:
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

    std::mt19937_64 m_rng;
    Ms m_now = 0;
    uint64_t m_seq = 0;
    uint64_t m_events = 0;
    std::map<Key, Event> m_queue;
    Worker *m_worker = nullptr;
    bool m_halted = false;
};

} // namespace tulmo::sim
