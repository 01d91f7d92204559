// The agent's work without its window: the client values and intervals, the poll cycle, the
// intake, the print dispatch and the confirmation, wired together around the job gate. Needs no
// Qt; the main window owns one, and the tests build their fixtures from it.
#pragma once

#include "app/core/agent_status.h"
#include "jobs/job_gate.h"
#include "jobs/job_intake.h"
#include "jobs/print_confirmation.h"
#include "jobs/print_dispatch.h"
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
        PrintDispatch::PrintFn print;
        PrintDispatch::PumpFn pump;
        std::function<bool()> serviceOn;
        // The setSuccessPrint request; unset: sent to the service of `client`.
        PrintConfirmation::SendFn sendConfirmation = {};
        // Runs a blocking step (a print, a confirmation request) to its end; the window runs it
        // aside while it keeps processing events. Unset: in place.
        std::function<void(const std::function<void()> &)> runAside = {};
        // Told of each poll's end and each print's start and end; unset: nobody.
        AgentStatus *status = nullptr;
        // Told after a print failed (the printer is then asked how it is).
        std::function<void(const std::string &printer)> afterPrintFailure = {};
    };

    explicit AgentCore(Deps deps);
    AgentCore(const AgentCore &) = delete;
    AgentCore &operator=(const AgentCore &) = delete;

    // Set once at start-up, before any poll; read-only afterwards.
    ClientValues client;
    PollIntervals intervals;

    JobGate &gate() { return m_gate; }
    PollCycle &poll() { return m_poll; }
    JobIntake &intake() { return m_intake; }
    PrintDispatch &dispatch() { return m_dispatch; }

private:
    JobGate m_gate;
    PrintConfirmation m_confirmation;
    PrintDispatch m_dispatch;
    JobIntake m_intake;
    // Last: its workers are stopped and joined first.
    PollCycle m_poll;
};

} // namespace tulmo
