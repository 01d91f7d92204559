#include "tests/sim/sim_cups.h"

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
        status.description = queue.stopped ? "stopped" : queue.printing ? "processing" : "idle";
        if (!queue.accepting)
            status.description += ", not accepting jobs";
        if (queue.stopped)
            status.description += ": out of paper";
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
        const int id = m_cups.m_nextId++;
        m_cups.m_jobs[id] = Job{name, title, m_cups.m_jobOf(pdfPath), CupsJobState::Pending, {}};
        m_cups.m_documentsOut[{m_cups.m_jobs[id].cloudJob, m_cups.m_routeOf(name)}].insert(title);
        it->second.pending.push_back(id);
        m_cups.m_history.add("cups: " + name + "-" + std::to_string(id) + " accepted (job " +
                             std::to_string(m_cups.m_jobs[id].cloudJob) + ", " + std::to_string(copies) +
                             " copies)");
        m_cups.m_scheduler.after(0, 0, [&cups = m_cups, name] { cups.kick(name); });
        return id;
    }
    CupsJobStatus job(int jobId) override
    {
        CupsJobStatus status;
        if (!ask(status.reason))
            return status;
        const auto it = m_cups.m_jobs.find(jobId);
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
        m_cups.ended(jobId);
        m_cups.m_scheduler.after(0, 0, [&cups = m_cups, name] { cups.kick(name); });
        return true;
    }

private:
    bool ask(std::string &error)
    {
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
    if (down() || queue.stopped || queue.printing || queue.pending.empty())
        return;
    const int id = queue.pending.front();
    queue.pending.pop_front();
    queue.printing = id;
    m_jobs[id].state = CupsJobState::Processing;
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
    if (queue.aborting) {
        job.state = CupsJobState::Aborted;
        job.reason = "job-aborted-by-system; the printer failed";
        m_history.add("cups: " + name + "-" + std::to_string(id) + " aborted");
        ended(id);
    } else {
        job.state = CupsJobState::Completed;
        m_paper.out(job.cloudJob, m_routeOf(name), "CUPS " + name + "-" + std::to_string(id));
        ended(id);
        if (afterPaper)
            afterPaper();
    }
    kick(name);
}

void SimCups::ended(int id)
{
    const Job &job = m_jobs[id];
    if (job.state != CupsJobState::Completed)
        m_documentsOut[{job.cloudJob, m_routeOf(job.queue)}].erase(job.title);
    if (m_forgetful)
        m_jobs.erase(id);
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
    m_downUntil = m_scheduler.now() + down;
    m_history.add(std::string("cups: the scheduler restarts") + (reset ? " with its state lost" : ""));
    if (reset) {
        for (const auto &[id, job] : m_jobs)
            if (job.state != CupsJobState::Completed)
                m_documentsOut[{job.cloudJob, m_routeOf(job.queue)}].erase(job.title);
        m_jobs.clear();
        m_nextId = 1;
        for (auto &[name, queue] : m_queues) {
            queue.pending.clear();
            queue.printing = 0;
        }
    }
    m_scheduler.at(m_downUntil, 0, [this] {
        for (auto &[name, queue] : m_queues)
            kick(name);
    });
}

void SimCups::purgeHistory()
{
    std::erase_if(m_jobs, [](const auto &entry) { return entry.second.state >= CupsJobState::Canceled; });
    m_history.add("cups: the history of ended jobs is purged");
}

void SimCups::clearFaults()
{
    m_downUntil = -1;
    for (auto &[name, queue] : m_queues) {
        queue.stopped = false;
        queue.accepting = true;
        queue.aborting = false;
    }
    for (auto &[name, queue] : m_queues)
        kick(name);
}

std::set<std::string> SimCups::documentsOut(int64_t job, const std::string &route) const
{
    const auto it = m_documentsOut.find({job, route});
    return it == m_documentsOut.end() ? std::set<std::string>{} : it->second;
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
