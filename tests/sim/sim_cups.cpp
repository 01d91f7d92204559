/*
 * Simulates a CUPS scheduler: every request waits 1 to 15 ms of simulated time and is refused
 * while the scheduler is down. Accepted jobs wait in their queue's pending list, and kick starts
 * the next one, whose finish either aborts it or puts its ticket on paper. Each ended job is added
 * to every subscription of its queue, at most kMaxEvents each, and a forgetful history drops it at
 * once. m_documentsOut keeps every document that came or may come out, while m_forgotten and
 * eventTells decide when a printed ticket has no trace left, counted once per title.
 */
#include "tests/sim/sim_cups.h"

#include <cstdlib>

namespace tulmo::sim {

namespace {
const char *const kNotFound = "client-error-not-found";
const char *const kRefused = "Connection refused";
} // namespace

// One connection; every call takes the scheduler a moment, and fails while it is down.
class SimCups::Connection final : public CupsConnection {
public:
    explicit Connection(SimCups &cups) : m_cups(cups) {}
    std::string defaultQueue(std::string &error) override
    {
        if (!ask(error))
            return {};
        return m_cups.m_default;
    }
    CupsQueueStatus queueStatus(const std::string &name) override
    {
        CupsQueueStatus status;
        if (!ask(status.error))
            return status;
        const auto it = m_cups.m_queues.find(name);
        if (it == m_cups.m_queues.end()) {
            status.error = "The printer or class does not exist.";
            return status;
        }
        const Queue &queue = it->second;
        // Stopped wins over printing in the description, and holding is true exactly when the
        // queue is stopped.
        status.description = queue.stopped ? "stopped" : queue.printing ? "processing" : "idle";
        if (!queue.accepting)
            status.description += ", not accepting jobs";
        if (queue.stopped)
            status.description += ": out of paper";
        status.holding = queue.stopped;
        return status;
    }
    int submit(const std::string &name, const std::string &pdfPath, const std::string &title, int copies,
               std::string &error) override
    {
        if (!ask(error))
            return 0;
        const auto it = m_cups.m_queues.find(name);
        if (it == m_cups.m_queues.end()) {
            error = "The printer or class does not exist.";
            return 0;
        }
        if (!it->second.accepting) {
            error = "The printer or class is not accepting jobs.";
            return 0;
        }
        // Ids count up from 1 and start again after a reset, so an id seen before a reset can name
        // another job after it.
        const int id = m_cups.m_nextId++;
        m_cups.m_jobs[id] = Job{name, title, m_cups.m_jobOf(pdfPath), CupsJobState::Pending, {}};
        // The title counts as out from the moment it is accepted; ended takes it back only when
        // the job does not complete.
        m_cups.m_documentsOut[{m_cups.m_jobs[id].cloudJob, m_cups.m_routeOf(name)}].insert(title);
        it->second.pending.push_back(id);
        m_cups.m_history.add("cups: " + name + "-" + std::to_string(id) + " accepted (job " +
                             std::to_string(m_cups.m_jobs[id].cloudJob) + ", " + std::to_string(copies) +
                             " copies)");
        // Printing starts in a later event at the same simulated time, not inside this call.
        m_cups.m_scheduler.after(0, 0, [&cups = m_cups, name] { cups.kick(name); });
        return id;
    }
    CupsJobStatus job(int jobId) override
    {
        CupsJobStatus status;
        if (!ask(status.reason))
            return status;
        const auto it = m_cups.m_jobs.find(jobId);
        // A job the scheduler does not know (never made, forgotten or lost in a reset) reports
        // notFound, whereas a refused request only fills reason.
        if (it == m_cups.m_jobs.end()) {
            status.notFound = true;
            status.reason = kNotFound;
            return status;
        }
        status.known = true;
        status.state = it->second.state;
        status.reason = it->second.reason;
        status.name = it->second.title;
        return status;
    }
    bool cancel(const std::string &, int jobId, std::string &error) override
    {
        if (!ask(error))
            return false;
        const auto it = m_cups.m_jobs.find(jobId);
        if (it == m_cups.m_jobs.end()) {
            error = kNotFound;
            return false;
        }
        Job &job = it->second;
        // States from Canceled on count as ended here, so a second cancel, or a cancel of a
        // finished job, fails with the message CUPS gives.
        if (job.state >= CupsJobState::Canceled) {
            error = "Job #" + std::to_string(jobId) + " is already " +
                    (job.state == CupsJobState::Completed ? "completed" : "finished") + " - can't cancel.";
            return false;
        }
        Queue &queue = m_cups.m_queues[job.queue];
        std::erase(queue.pending, jobId);
        job.state = CupsJobState::Canceled;
        job.reason = "job-canceled-by-user";
        m_cups.m_history.add("cups: " + job.queue + "-" + std::to_string(jobId) + " cancelled");
        if (queue.printing == jobId)
            queue.printing = 0; // the printer stops; nothing comes out
        const std::string name = job.queue;
        // ended records the cancellation in the queue's events and drops the document from
        // documentsOut.
        m_cups.ended(jobId);
        m_cups.m_scheduler.after(0, 0, [&cups = m_cups, name] { cups.kick(name); });
        return true;
    }
    int subscription(const std::string &name, std::string &error) override
    {
        if (!ask(error))
            return 0;
        if (!m_cups.m_queues.contains(name)) {
            error = "The printer or class does not exist.";
            return 0;
        }
        // A queue has at most one subscription: asking again returns the one already made, so
        // every caller shares one list of events.
        for (const auto &[id, subscription] : m_cups.m_subscriptions)
            if (subscription.queue == name)
                return id;
        const int id = m_cups.m_nextSubscription++;
        m_cups.m_subscriptions[id] = Subscription{name, {}};
        m_cups.m_history.add("cups: subscription " + std::to_string(id) + " to " + name + "'s job events");
        return id;
    }
    CupsJobEnd jobEnd(int subscriptionId, int jobId) override
    {
        CupsJobEnd end;
        if (!ask(end.reason)) {
            end.reason = "its events cannot be read: " + end.reason;
            return end;
        }
        const auto it = m_cups.m_subscriptions.find(subscriptionId);
        if (it == m_cups.m_subscriptions.end()) {
            end.reason = "its events cannot be read: " + std::string(kNotFound);
            return end;
        }
        // The loop does not stop at the first match, so the last matching event is the one
        // reported.
        for (const Event &event : it->second.events)
            if (event.job == jobId) {
                end.found = true;
                end.state = event.state;
                end.name = event.title;
            }
        if (!end.found)
            end.reason = "no event of it";
        return end;
    }

private:
    bool ask(std::string &error)
    {
        // The wait needs a worker, since sleep throws in main-thread code, and other events run
        // during it, the scheduler going down included.
        m_cups.m_scheduler.sleep(m_cups.m_scheduler.uniform(1, 15));
        if (m_cups.down()) {
            error = kRefused;
            return false;
        }
        return true;
    }
    SimCups &m_cups;
};

std::unique_ptr<CupsConnection> SimCups::connect(std::string &server, std::string &error)
{
    server = "localhost";
    // Connecting waits too, and fails in the same way while the scheduler is down.
    m_scheduler.sleep(m_scheduler.uniform(1, 10));
    if (down()) {
        error = kRefused;
        return nullptr;
    }
    return std::make_unique<Connection>(*this);
}

void SimCups::kick(const std::string &name)
{
    Queue &queue = m_queues[name];
    // Nothing starts while the scheduler is down, the queue is stopped, or a job is already
    // printing; the end of a restart, setStopped, clearFaults and finish kick again.
    if (down() || queue.stopped || queue.printing || queue.pending.empty())
        return;
    const int id = queue.pending.front();
    queue.pending.pop_front();
    queue.printing = id;
    m_jobs[id].state = CupsJobState::Processing;
    // A ticket takes between 100 and 4000 ms to print.
    m_scheduler.after(m_scheduler.uniform(100, 4000), 0, [this, id] { finish(id); });
}

void SimCups::finish(int id)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end() || it->second.state != CupsJobState::Processing)
        return; // cancelled, or lost with the scheduler's state
    Job &job = it->second;
    Queue &queue = m_queues[job.queue];
    if (queue.printing != id)
        return;
    queue.printing = 0;
    const std::string name = job.queue;
    // Whether the printer fails is decided when printing ends, so setAborting also hits a job
    // already printing.
    if (queue.aborting) {
        job.state = CupsJobState::Aborted;
        job.reason = "job-aborted-by-system; the printer failed";
        m_history.add("cups: " + name + "-" + std::to_string(id) + " aborted");
        ended(id);
    } else {
        job.state = CupsJobState::Completed;
        // The paper is counted before ended and afterPaper run, so both see the ticket already
        // out.
        m_paper.out(job.cloudJob, m_routeOf(name), "CUPS " + name + "-" + std::to_string(id));
        ended(id);
        if (afterPaper)
            afterPaper();
    }
    // The queue moves on to its next pending job, if any.
    kick(name);
}

void SimCups::ended(int id)
{
    const Job &job = m_jobs[id];
    // Aborted and cancelled jobs stop counting as out; a completed one stays out for good.
    if (job.state != CupsJobState::Completed)
        m_documentsOut[{job.cloudJob, m_routeOf(job.queue)}].erase(job.title);
    for (auto &[subscriptionId, subscription] : m_subscriptions) {
        if (subscription.queue != job.queue)
            continue;
        subscription.events.push_back(Event{id, job.state, job.title});
        // Past kMaxEvents the oldest event is dropped; if its job has already left the history and
        // no other subscription still names its title, the ticket becomes untraceable.
        if (subscription.events.size() > kMaxEvents) {
            const std::string dropped = subscription.events.front().title;
            subscription.events.pop_front();
            if (const auto it = m_forgotten.find(dropped); it != m_forgotten.end() && !eventTells(dropped))
                lostTrack(dropped, it->second.cloudJob, it->second.queue);
        }
    }
    // With a forgetful history the job leaves m_jobs as soon as its event is recorded.
    if (m_forgetful)
        forget(id);
}

void SimCups::forget(int id)
{
    const auto it = m_jobs.find(id);
    if (it == m_jobs.end())
        return;
    // A copy, because the entry is erased on the next line.
    const Job job = it->second;
    m_jobs.erase(it);
    // Only completed jobs are remembered as printed; other ended jobs just vanish.
    if (job.state != CupsJobState::Completed)
        return;
    m_forgotten[job.title] = Printed{job.queue, job.cloudJob};
    if (!eventTells(job.title))
        lostTrack(job.title, job.cloudJob, job.queue);
}

bool SimCups::eventTells(const std::string &title) const
{
    for (const auto &[id, subscription] : m_subscriptions)
        for (const Event &event : subscription.events)
            if (event.title == title)
                return true;
    return false;
}

void SimCups::lostTrack(const std::string &title, int64_t cloudJob, const std::string &queue)
{
    // A title counts once, however often a restart or a dropped event reports it again.
    if (!m_untraceableTitles.insert(title).second)
        return;
    ++m_untraceable[{cloudJob, m_routeOf(queue)}];
    m_history.add("cups: nothing tells any more that " + title + " of job " + std::to_string(cloudJob) +
                  " printed on " + queue);
}

int SimCups::untraceable(int64_t job, const std::string &route) const
{
    const auto it = m_untraceable.find({job, route});
    return it == m_untraceable.end() ? 0 : it->second;
}

void SimCups::setStopped(const std::string &queue, bool stopped)
{
    m_queues[queue].stopped = stopped;
    m_history.add("cups: " + queue + (stopped ? " stopped" : " enabled"));
    if (!stopped)
        kick(queue);
}

void SimCups::setAccepting(const std::string &queue, bool accepting)
{
    m_queues[queue].accepting = accepting;
    m_history.add("cups: " + queue + (accepting ? " accepts jobs" : " rejects jobs"));
}

void SimCups::setAborting(const std::string &queue, bool aborting)
{
    m_queues[queue].aborting = aborting;
    m_history.add("cups: the printer of " + queue + (aborting ? " fails" : " works again"));
}

void SimCups::restart(Ms down, bool reset)
{
    // Requests and kicks fail until now reaches m_downUntil.
    m_downUntil = m_scheduler.now() + down;
    m_history.add(std::string("cups: the scheduler restarts") + (reset ? " with its state lost" : ""));
    // Events live in the scheduler's memory only; a reset loses the subscriptions too.
    for (auto &[id, subscription] : m_subscriptions)
        subscription.events.clear();
    if (reset) {
        m_subscriptions.clear();
        for (const auto &[id, job] : m_jobs) {
            // A reset takes back the documents of unfinished jobs and remembers the completed ones
            // as forgotten, as if the history had dropped them.
            if (job.state != CupsJobState::Completed)
                m_documentsOut[{job.cloudJob, m_routeOf(job.queue)}].erase(job.title);
            else
                m_forgotten[job.title] = Printed{job.queue, job.cloudJob};
        }
        m_jobs.clear();
        // Ids start again at 1, so a job id from before the reset may come back for a new job.
        m_nextId = 1;
        for (auto &[name, queue] : m_queues) {
            queue.pending.clear();
            queue.printing = 0;
        }
    }
    // The events were just cleared, so no forgotten ticket is named by any event now; lostTrack
    // counts each title not yet counted.
    for (const auto &[title, printed] : m_forgotten)
        lostTrack(title, printed.cloudJob, printed.queue);
    // kick does nothing while down, so every queue is kicked once the scheduler is back.
    m_scheduler.at(m_downUntil, 0, [this] {
        for (auto &[name, queue] : m_queues)
            kick(name);
    });
}

void SimCups::purgeHistory()
{
    // Ids are gathered first because forget erases entries from m_jobs.
    std::vector<int> ended;
    for (const auto &[id, job] : m_jobs)
        if (job.state >= CupsJobState::Canceled)
            ended.push_back(id);
    for (const int id : ended)
        forget(id);
    m_history.add("cups: the history of ended jobs is purged");
}

void SimCups::clearFaults()
{
    // -1 ends any downtime at once, as the clock never stands below 0.
    m_downUntil = -1;
    for (auto &[name, queue] : m_queues) {
        queue.stopped = false;
        queue.accepting = true;
        queue.aborting = false;
    }
    // Queues are kicked only after every flag is cleared, so no queue is skipped for a fault that
    // is being lifted.
    for (auto &[name, queue] : m_queues)
        kick(name);
}

std::set<std::string> SimCups::documentsOut(int64_t job, const std::string &route) const
{
    const auto it = m_documentsOut.find({job, route});
    return it == m_documentsOut.end() ? std::set<std::string>{} : it->second;
}

std::string SimCups::newestDocumentOut(int64_t job, const std::string &route) const
{
    // Files are numbered as they are downloaded: tulmo_print_<job>_<n>.pdf.
    const auto number = [](const std::string &title) {
        // For tulmo_print_7_3.pdf the last underscore comes before 3.pdf, and atoll reads 3 and
        // stops at the dot; a title with no underscore counts as 0.
        const size_t underscore = title.find_last_of('_');
        return underscore == std::string::npos ? 0LL : std::atoll(title.c_str() + underscore + 1);
    };
    std::string newest;
    for (const std::string &title : documentsOut(job, route))
        if (newest.empty() || number(title) > number(newest))
            newest = title;
    return newest;
}

std::vector<std::pair<int64_t, std::string>> SimCups::livePrints() const
{
    std::vector<std::pair<int64_t, std::string>> live;
    for (const auto &[id, job] : m_jobs)
        if (job.state < CupsJobState::Canceled)
            live.emplace_back(job.cloudJob, m_routeOf(job.queue));
    return live;
}

} // namespace tulmo::sim
