// One life of the agent in the simulated world, from its start to its kill or its orderly end:
// the real AgentCore (poll cycle and job pipeline) on the real store file, with the main thread's
// queue, the poll timer, the step runner's worker and the poll workers taken over by the
// scheduler, and the cloud and printers of the world behind the agent's own seams. What the next
// life finds is only what a real restart finds: the store file and the print system.
#pragma once

#include "app/core/agent_core.h"
#include "jobs/store/data_module.h"
#include "tests/sim/cloud.h"
#include "tests/sim/history.h"
#include "tests/sim/scheduler.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace tulmo::sim {

// What a life needs from the world, and where it reports what breaks a rule.
struct LifeWorld {
    Scheduler &scheduler;
    History &history;
    Cloud &cloud;
    InvoicePrinter &printer;
    std::string storePath;
    std::function<void(const std::string &)> violation;
    // Asked to end this life in order (the pipeline's quit); the world decides when to restart.
    std::function<void()> quitRequested;
    // Modal windows open now: the world holds its kills until they close.
    int *modalDepth;
    // A killed life's worker has unwound its work.
    std::function<void()> workerUnwound;
};

class AgentLife {
public:
    AgentLife(LifeWorld world, int number, const ClientValues &client, const PollIntervals &intervals);
    ~AgentLife();
    AgentLife(const AgentLife &) = delete;
    AgentLife &operator=(const AgentLife &) = delete;

    // The start as the program makes it: the service switched on (first poll now), then the store.
    void start();
    // Ends the process: its workers are abandoned where they stand, its queued events dropped.
    // False while a worker's work still waits inside: it unwinds at its next step
    // (LifeWorld::workerUnwound), and only then may the life be destroyed.
    bool kill();
    [[nodiscard]] bool stepsWorking() const;

    // A worker asks the main window's questions.
    void requestSettings(Ms open, const std::function<void()> &afterClose);
    void requestQuit();
    void stopService();
    void startService();

    [[nodiscard]] int number() const { return m_number; }
    [[nodiscard]] bool serviceOn() const { return m_serviceOn; }
    [[nodiscard]] AgentCore &core() { return *m_core; }
    [[nodiscard]] TDataModule1 &store() { return m_store; }
    [[nodiscard]] bool stepInFlight() const { return m_stepsInFlight > 0; }

private:
    class Queue;
    class Timer;
    class Steps;
    class PollLink;
    class Service;
    class Log;

    LifeWorld m_world;
    int m_number;
    bool m_serviceOn = false;
    int m_stepsInFlight = 0;
    std::shared_ptr<Queue> m_queue;
    std::unique_ptr<Timer> m_timer;
    std::unique_ptr<Steps> m_steps;
    std::unique_ptr<PollLink> m_pollLink;
    std::unique_ptr<Service> m_service;
    std::unique_ptr<Log> m_log;
    TDataModule1 m_store;
    std::unique_ptr<AgentCore> m_core;
};

} // namespace tulmo::sim
