// The agent's work without its window: the client values and intervals, the poll cycle and the
// job pipeline, and the worker the pipeline's blocking steps run on. Needs no Qt; the main
// window owns one, and the tests build their fixtures from it.
#pragma once

#include "app/core/agent_status.h"
#include "jobs/confirmation_service.h"
#include "jobs/invoice_printer.h"
#include "jobs/job_events.h"
#include "jobs/job_pipeline.h"
#include "jobs/step_runner.h"
#include "jobs/store/data_module.h"
#include "platform/log_sink.h"
#include "protocol/client_values.h"
#include "protocol/handback_queue.h"
#include "protocol/poll_cycle.h"
#include "protocol/poll_timer.h"
#include "protocol/token_check.h"

#include <functional>
#include <memory>
#include <string>

namespace tulmo {

class AgentCore {
public:
    struct Deps {
        TDataModule1 &store;
        std::shared_ptr<HandBackQueue> queue;
        LogSink &log;
        PollTimer &timer;
        InvoicePrinter &printer;
        std::function<bool()> serviceOn;
        // The setSuccessPrint request; null: sent to the service of `client`.
        ConfirmationService *service = nullptr;
        // Where the blocking steps run; null: an owned worker thread.
        StepRunner *steps = nullptr;
        // Told of each poll's end and each print's start and end; null: nobody.
        AgentStatus *status = nullptr;
        // Told after a print failed (the printer is then asked how it is).
        std::function<void(const std::string &printer)> afterPrintFailure = {};
        // Told when the jobs waiting may have changed: a print ended, a job printed everywhere.
        // Called inside the pipeline's step, before that step's own store writes: read later.
        std::function<void()> waitingChanged = {};
        // The polls' threads and service; empty: a thread per poll, to the client's service.
        PollLinks pollLink = {};
    };

    explicit AgentCore(Deps deps);
    AgentCore(const AgentCore &) = delete;
    AgentCore &operator=(const AgentCore &) = delete;
    ~AgentCore();

    // Set once at start-up, before any poll; read-only afterwards.
    ClientValues client;
    PollIntervals intervals;

    // The store is open: jobs may be taken, and today's count of jobs printed is read back.
    void storeOpened();

    PollCycle &poll() { return m_poll; }
    JobPipeline &jobs() { return m_jobs; }
    StepRunner &steps() { return m_jobs.steps(); }

private:
    // The service of `client`.
    class ClientService final : public ConfirmationService {
    public:
        explicit ClientService(const ClientValues &client) : m_client(client) {}
        bool sendPrintConfirmation(int64_t jobId) override;

    private:
        const ClientValues &m_client;
    };

    ClientService m_clientService{client};

    // The pipeline's prints, printed jobs and store trouble, told to the status; each job
    // printed is also counted in the store for the day.
    class StatusEvents final : public JobEvents {
    public:
        StatusEvents(AgentStatus &status, TDataModule1 &store, LogSink &log,
                     std::function<void(const std::string &)> afterFailure,
                     std::function<void()> waitingChanged)
            : m_status(status), m_store(store), m_log(log), m_afterFailure(std::move(afterFailure)),
              m_waitingChanged(std::move(waitingChanged))
        {
        }
        void printStarted(const std::string &printer) override;
        void printEnded(const std::string &printer, bool printed) override;
        void printHeld(const std::string &printer) override;
        void printUncertain(const std::string &printer) override;
        void jobPrinted() override;
        void storeWriteFailed(const StoreWriteFailure &failure, int keptPrints) override;
        void storeWritten(int keptPrints) override;

    private:
        AgentStatus &m_status;
        TDataModule1 &m_store;
        LogSink &m_log;
        std::function<void(const std::string &)> m_afterFailure;
        std::function<void()> m_waitingChanged;
    };

    TDataModule1 &m_store;
    AgentStatus *m_status;
    LogSink &m_log;

    std::unique_ptr<StatusEvents> m_statusEvents;
    // The worker goes first when the core goes: its work uses the printer and the service.
    std::unique_ptr<StepRunner> m_ownSteps;
    JobPipeline m_jobs;
    // Last: its workers are stopped and joined first.
    PollCycle m_poll;
};

} // namespace tulmo
