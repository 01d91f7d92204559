#include "tests/sim/agent_life.h"

#include "protocol/handback_queue.h"
#include "protocol/poll_link.h"

#include <sqlite3.h>

#include <exception>

namespace tulmo::sim {

// The main thread's queue: an item runs as an event of its own, after those queued before it. An
// error escaping an item goes to the error box, and the next item still runs.
class AgentLife::Queue final : public HandBackQueue {
public:
    Queue(LifeWorld &world, int owner) : m_world(world), m_owner(owner) {}
    void post(std::function<void()> item) override
    {
        if (m_dead)
            return; // a worker of a killed agent unwinding
        m_world.scheduler.at(m_world.scheduler.now() + m_delay, m_owner,
                             [&history = m_world.history, item = std::move(item)] {
                                 try {
                                     item();
                                 } catch (const std::exception &e) {
                                     history.add(std::string("error box: ") + e.what());
                                 }
                             });
    }
    bool m_dead = false;
    // Posts of a poll worker reach the queue once its request has taken its time.
    Ms m_delay = 0;

private:
    LifeWorld &m_world;
    int m_owner;
};

// A periodic timer on the simulated clock, as the program's poll timer behaves.
class AgentLife::Timer final : public PollTimer {
public:
    Timer(Scheduler &scheduler, int owner) : m_scheduler(scheduler), m_owner(owner) {}
    void setEnabled(bool enabled) override
    {
        if (enabled == m_enabled)
            return;
        m_enabled = enabled;
        arm();
    }
    bool isEnabled() const override { return m_enabled; }
    void setInterval(uint32_t ms) override
    {
        if (ms == m_interval)
            return;
        m_interval = ms;
        if (m_enabled)
            arm();
    }
    uint32_t interval() const override { return m_interval; }
    std::function<void()> onTimer;

private:
    void arm()
    {
        const uint64_t version = ++m_version;
        if (!m_enabled || m_interval == 0)
            return;
        m_scheduler.after(m_interval, m_owner, [this, version] {
            if (version != m_version)
                return;
            arm(); // it keeps ticking until disabled
            onTimer();
        });
    }

    Scheduler &m_scheduler;
    int m_owner;
    bool m_enabled = false;
    uint32_t m_interval = 5000;
    uint64_t m_version = 0;
};

// The program's step runner: one worker takes the blocking work and the pauses in order, and
// hands each completion back through the queue.
class AgentLife::Steps final : public StepRunner {
public:
    explicit Steps(AgentLife &life) : m_life(life) { m_worker.owner = life.m_number; }
    void runAside(std::function<void()> work, std::function<void(std::exception_ptr)> done) override
    {
        push(Task{std::move(work), 0, std::move(done)});
    }
    void after(uint32_t ms, std::function<void()> step) override
    {
        push(Task{nullptr, ms, [step = std::move(step)](std::exception_ptr) { step(); }});
    }
    Worker &worker() { return m_worker; }
    // Work under way now (it may be waiting inside).
    [[nodiscard]] bool working() const { return m_working; }

private:
    struct Task {
        std::function<void()> work; // empty: a pause
        uint32_t pauseMs;
        std::function<void(std::exception_ptr)> done;
    };
    void push(Task task)
    {
        if (m_life.m_stepsInFlight > 0)
            m_life.m_world.violation("a job's step was started while another step was under way");
        ++m_life.m_stepsInFlight;
        m_tasks.push_back(std::move(task));
        if (!m_working && m_tasks.size() == 1)
            m_life.m_world.scheduler.at(m_life.m_world.scheduler.now(), m_life.m_number, [this] { next(); });
    }
    // One task, as an event of its own; its waits let the world go on.
    void next()
    {
        if (m_tasks.empty())
            return;
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        std::exception_ptr error;
        m_working = true;
        try {
            m_life.m_world.scheduler.runAsWorker(m_worker, [&] {
                if (!task.work) {
                    m_life.m_world.scheduler.sleep(task.pauseMs);
                    return;
                }
                try {
                    task.work();
                } catch (const Killed &) {
                    throw;
                } catch (...) {
                    error = std::current_exception();
                }
            });
        } catch (const Killed &) {
        }
        m_working = false;
        // Work that caught the kill's unwinding ends all the same.
        if (m_worker.killed) {
            m_life.m_world.workerUnwound();
            return;
        }
        m_life.m_queue->post([&life = m_life, done = std::move(task.done), error] {
            --life.m_stepsInFlight;
            done(error);
        });
        if (!m_tasks.empty())
            m_life.m_world.scheduler.at(m_life.m_world.scheduler.now(), m_life.m_number, [this] { next(); });
    }

    AgentLife &m_life;
    Worker m_worker;
    std::deque<Task> m_tasks;
    bool m_working = false;
};

// A poll's request answered by the world's cloud. The worker's work runs at once, from the cloud's
// state now, and its hand-backs reach the queue once the request has taken its time.
class AgentLife::PollLink final : public PollWorkers, public PollTransport {
public:
    PollLink(LifeWorld &world, Queue &queue, int owner) : m_world(world), m_queue(queue)
    {
        m_worker.owner = owner;
    }
    void start(std::function<void(std::stop_token)> work) override
    {
        m_latency = 0;
        m_world.scheduler.runAsWorker(m_worker, [&] { work(std::stop_token{}); });
        m_queue.m_delay = 0;
    }
    HttpResponse poll(const ClientValues &, std::stop_token) override
    {
        Ms latency = 0;
        try {
            HttpResponse response = m_world.cloud.poll(latency);
            m_queue.m_delay = latency;
            return response;
        } catch (...) {
            m_queue.m_delay = latency;
            throw;
        }
    }

private:
    LifeWorld &m_world;
    Queue &m_queue;
    Worker m_worker;
    Ms m_latency = 0;
};

class AgentLife::Service final : public ConfirmationService {
public:
    explicit Service(Cloud &cloud) : m_cloud(cloud) {}
    bool sendPrintConfirmation(int64_t jobId) override { return m_cloud.confirm(jobId); }

private:
    Cloud &m_cloud;
};

// The agent's log lines go to the history, a reply's whole text cut short.
class AgentLife::Log final : public LogSink {
public:
    explicit Log(History &history) : m_history(history) {}
    void addLog(const std::string &line) override { m_history.add("agent: " + Short(line)); }
    void appendDirect(const std::string &line) override { m_history.add("agent: " + Short(line)); }
    static std::string Short(const std::string &line)
    {
        return line.size() <= 160 ? line
                                  : line.substr(0, 160) + "... (" + std::to_string(line.size()) + " bytes)";
    }

private:
    History &m_history;
};

namespace {

// Every statement the store runs must run on the main thread.
int OnStatement(unsigned, void *context, void *statement, void *)
{
    auto *life = static_cast<LifeWorld *>(context);
    if (life->scheduler.currentWorker()) {
        const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        life->violation(std::string("the job store was used off the main thread: ") + (sql ? sql : "?"));
    }
    return 0;
}

} // namespace

AgentLife::AgentLife(LifeWorld world, int number, const ClientValues &client, const PollIntervals &intervals)
    : m_world(std::move(world)), m_number(number), m_queue(std::make_shared<Queue>(m_world, number)),
      m_timer(std::make_unique<Timer>(m_world.scheduler, number)), m_steps(std::make_unique<Steps>(*this)),
      m_pollLink(std::make_unique<PollLink>(m_world, *m_queue, number)),
      m_service(std::make_unique<Service>(m_world.cloud)), m_log(std::make_unique<Log>(m_world.history))
{
    AgentCore::Deps deps{m_store,         m_queue,         *m_log,
                         *m_timer,        m_world.printer, [this] { return m_serviceOn; },
                         m_service.get(), m_steps.get()};
    deps.pollLink = {m_pollLink.get(), m_pollLink.get()};
    m_core = std::make_unique<AgentCore>(std::move(deps));
    m_core->client = client;
    m_core->intervals = intervals;
    Scheduler &scheduler = m_world.scheduler;
    m_core->jobs().setClock([&scheduler] {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(scheduler.now()));
    });
    // The night begins on 2026-12-14 at 20:00 UTC.
    m_core->jobs().setWallClock([&scheduler] { return int64_t{1797278400000} + scheduler.now(); });
    m_timer->onTimer = [this] {
        try {
            m_core->poll().TimerPollTimer();
        } catch (const std::exception &e) {
            m_world.history.add(std::string("error box: ") + e.what());
        }
    };
}

AgentLife::~AgentLife()
{
    kill();
}

bool AgentLife::stepsWorking() const
{
    return m_steps->working();
}

void AgentLife::start()
{
    m_world.history.add("life " + std::to_string(m_number) + " starts");
    startService();
    try {
        m_store.DataModuleCreate(m_world.storePath);
    } catch (const std::exception &e) {
        m_world.violation(std::string("the store does not open: ") + e.what());
        return;
    }
    sqlite3_trace_v2(m_store.UniConnection1.handle(), SQLITE_TRACE_STMT, OnStatement, &m_world);
    m_core->jobs().storeOpened();
}

bool AgentLife::kill()
{
    if (!m_queue->m_dead) {
        m_queue->m_dead = true;
        m_steps->worker().killed = true;
        m_world.scheduler.dropOwner(m_number);
        m_timer->setEnabled(false);
        m_world.scheduler.dropOwner(m_number);
    }
    // Work waiting inside a worker unwinds first; then the objects can go.
    return !m_steps->working();
}

void AgentLife::startService()
{
    m_serviceOn = true;
    m_core->poll().TimerPollTimer();
    m_timer->setEnabled(true);
}

void AgentLife::stopService()
{
    m_timer->setEnabled(false);
    m_serviceOn = false;
}

void AgentLife::requestSettings(Ms open, const std::function<void()> &afterClose)
{
    // As the settings button does: the service goes off, and the window waits for the job under way.
    if (m_serviceOn)
        stopService();
    m_world.history.add("settings window requested");
    m_core->jobs().requestSettings([this, open, afterClose] {
        if (m_serviceOn)
            stopService();
        m_world.history.add("settings window open");
        ++*m_world.modalDepth;
        // Its own loop runs the queue meanwhile, as a modal window's does.
        m_world.scheduler.runUntil(m_world.scheduler.now() + open);
        --*m_world.modalDepth;
        m_world.history.add("settings window closed");
        afterClose();
    });
}

void AgentLife::requestQuit()
{
    m_world.history.add("the program is asked to end");
    stopService();
    m_core->jobs().requestQuit([this] { m_world.quitRequested(); });
}

} // namespace tulmo::sim
