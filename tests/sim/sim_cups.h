// The CUPS scheduler of a Linux shop, as the agent's CUPS logic talks to it: queues that print one
// job after another, that can be stopped (jobs wait), refuse jobs, or abort each job; a scheduler
// that restarts; and, where the night asks for it, a history that forgets ended jobs. Each queue
// keeps subscriptions to its job-completed events: their events (at most 100 each) outlive the
// history but not a restart; the subscriptions outlive a restart but not a reset.
#pragma once

#include "jobs/cups_scheduler.h"
#include "tests/sim/paper.h"
#include "tests/sim/scheduler.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tulmo::sim {

class SimCups final : public CupsScheduler, public SpoolClock {
public:
    // routeOf: the route key of a queue's tickets; jobOf: the cloud job of a submitted file.
    SimCups(Scheduler &scheduler, History &history, Paper &paper,
            std::function<std::string(const std::string &)> routeOf,
            std::function<int64_t(const std::string &)> jobOf)
        : m_scheduler(scheduler), m_history(history), m_paper(paper), m_routeOf(std::move(routeOf)),
          m_jobOf(std::move(jobOf))
    {
    }

    void addQueue(const std::string &name) { m_queues[name]; }
    void setDefault(const std::string &name) { m_default = name; }
    // cupsdisable / cupsenable: a stopped queue keeps its jobs pending.
    void setStopped(const std::string &queue, bool stopped);
    // cupsreject / cupsaccept.
    void setAccepting(const std::string &queue, bool accepting);
    // The printer behind the queue fails each job (ErrorPolicy abort-job).
    void setAborting(const std::string &queue, bool aborting);
    // The scheduler is unreachable for down ms; reset: it comes back with its state lost (job ids
    // start again, its jobs are gone).
    void restart(Ms down, bool reset);
    // PreserveJobHistory No: an ended job leaves the history at once.
    void setForgetful(bool forgetful) { m_forgetful = forgetful; }
    // cancel -a -x while the agent is down, or the history's time ran out: ended jobs are gone.
    void purgeHistory();
    void clearFaults();

    // Tickets still to come (pending or printing): job and route.
    [[nodiscard]] std::vector<std::pair<int64_t, std::string>> livePrints() const;
    // The documents of a job's route that came out or may still come out, whatever the history
    // still shows of them.
    [[nodiscard]] std::set<std::string> documentsOut(int64_t job, const std::string &route) const;
    // The last submitted of them; empty when none.
    [[nodiscard]] std::string newestDocumentOut(int64_t job, const std::string &route) const;
    // Tickets of a job's route that came out and that nothing in the scheduler tells of any more
    // (neither its history nor an event): the agent may print each once more.
    [[nodiscard]] int untraceable(int64_t job, const std::string &route) const;
    // Told right after a ticket came out.
    std::function<void()> afterPaper;

    std::unique_ptr<CupsConnection> connect(std::string &server, std::string &error) override;
    std::chrono::steady_clock::time_point now() override
    {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_scheduler.now()));
    }
    void sleepFor(std::chrono::milliseconds duration) override { m_scheduler.sleep(duration.count()); }

private:
    class Connection;
    struct Job {
        std::string queue;
        std::string title;
        int64_t cloudJob = 0;
        CupsJobState state = CupsJobState::Pending;
        std::string reason;
    };
    struct Event {
        int job = 0;
        CupsJobState state = CupsJobState::Completed;
        std::string title;
    };
    struct Subscription {
        std::string queue;
        std::deque<Event> events;
    };
    static constexpr size_t kMaxEvents = 100;
    // A completed ticket whose job left the history: once no event names it, nobody can tell.
    struct Printed {
        std::string queue;
        int64_t cloudJob = 0;
    };
    struct Queue {
        bool stopped = false;
        bool accepting = true;
        bool aborting = false;
        int printing = 0; // the job being printed, 0: none
        std::deque<int> pending;
    };
    [[nodiscard]] bool down() const { return m_scheduler.now() < m_downUntil; }
    // Starts the queue's next job when it may print.
    void kick(const std::string &queue);
    void finish(int id);
    void ended(int id);
    // Drops the job from the history, counting its ticket untraceable when no event tells of it.
    void forget(int id);
    [[nodiscard]] bool eventTells(const std::string &title) const;
    void lostTrack(const std::string &title, int64_t cloudJob, const std::string &queue);

    Scheduler &m_scheduler;
    History &m_history;
    Paper &m_paper;
    std::function<std::string(const std::string &)> m_routeOf;
    std::function<int64_t(const std::string &)> m_jobOf;
    std::map<std::string, Queue> m_queues;
    std::map<int, Job> m_jobs;
    std::string m_default;
    int m_nextId = 1;
    Ms m_downUntil = -1;
    bool m_forgetful = false;
    std::map<std::pair<int64_t, std::string>, std::set<std::string>> m_documentsOut;
    std::map<int, Subscription> m_subscriptions;
    int m_nextSubscription = 1;
    // Completed tickets gone from the history, by title; and those nothing tells of any more.
    std::map<std::string, Printed> m_forgotten;
    std::set<std::string> m_untraceableTitles;
    std::map<std::pair<int64_t, std::string>, int> m_untraceable;
};

} // namespace tulmo::sim
