// The agent's work without its window: the client values and intervals, the poll cycle, the
// intake, the print dispatch and the confirmation, wired together. The main window owns one.
#pragma once

#include "jobs/job_intake.h"
#include "jobs/print_dispatch.h"
#include "jobs/store/data_module.h"
#include "platform/log_sink.h"
#include "protocol/client_values.h"
#include "protocol/handback_queue.h"
#include "protocol/poll_cycle.h"
#include "protocol/poll_timer.h"
#include "protocol/print_confirmation.h"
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
    };

    explicit AgentCore(Deps deps);

    // Set once at start-up, before any poll; read-only afterwards.
    ClientValues client;
    PollIntervals intervals;

    // Jobs are taken only once the store is open.
    void setStoreOpen();
    bool storeOpen() const { return m_storeOpen; }
    bool dispatchBusy() const { return m_dispatch.busy(); }
    // While the printer settings window is open, replies wait: the routing table is being edited.
    void setSettingsOpen(bool open);

    // Runs each time a dispatch has returned (after waiting replies were resumed).
    std::function<void()> onDispatchFinished;

    PollCycle &poll() { return m_poll; }
    JobIntake &intake() { return m_intake; }
    PrintDispatch &dispatch() { return m_dispatch; }

private:
    bool m_storeOpen = false;
    bool m_settingsOpen = false;
    PrintConfirmation m_confirmation;
    PrintDispatch m_dispatch;
    JobIntake m_intake;
    PollCycle m_poll;
};

} // namespace tulmo
