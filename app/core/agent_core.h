// The agent's work without its window: the client values and intervals, the poll cycle and the
// job pipeline, and the worker the pipeline's blocking steps run on. Needs no Qt; the main
// window owns one, and the tests build their fixtures from it.
#pragma once

#include "jobs/confirmation_service.h"
#include "jobs/invoice_printer.h"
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
    };

    explicit AgentCore(Deps deps);
    AgentCore(const AgentCore &) = delete;
    AgentCore &operator=(const AgentCore &) = delete;
    ~AgentCore();

    // Set once at start-up, before any poll; read-only afterwards.
    ClientValues client;
    PollIntervals intervals;

    PollCycle &poll() { return m_poll; }
    JobPipeline &jobs() { return m_jobs; }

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
    // The worker goes first when the core goes: its work uses the printer and the service.
    std::unique_ptr<StepRunner> m_ownSteps;
    JobPipeline m_jobs;
    // Last: its workers are stopped and joined first.
    PollCycle m_poll;
};

} // namespace tulmo
