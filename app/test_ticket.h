// The test ticket of the printer settings window: one page made with Qt's own PDF writer (shop
// id, printer, copies, date and time, in Persian) and printed through the agent's print backend.
#pragma once

#include "app/core/agent_status.h"
#include "jobs/print_backend.h"
#include "jobs/step_runner.h"
#include "platform/log_sink.h"
#include "settings/test_ticket_printer.h"

#include <QDateTime>

#include <memory>
#include <string>

namespace tulmo {

// Writes the ticket to path; false when the file could not be made.
[[nodiscard]] bool WriteTestTicket(const QString &path, int32_t shopId, const QString &printer, int copies,
                                   const QDateTime &when);

// The print runs on the jobs' step runner: after any job print queued before it, and before any
// queued after it, so a test ticket and a job never print at once. Everything given must outlive
// the step runner.
class BackendTestTicket final : public TestTicketPrinter {
public:
    BackendTestTicket(PrintBackend &backend, LogSink &log, StepRunner &steps, AgentStatus &status,
                      int32_t shopId)
        : m_backend(backend), m_log(log), m_steps(steps), m_status(status), m_shopId(shopId)
    {
    }

    void printTestTicket(const QString &printer, int copies, Done done) override;

private:
    PrintBackend &m_backend;
    LogSink &m_log;
    StepRunner &m_steps;
    AgentStatus &m_status;
    int32_t m_shopId;
};

} // namespace tulmo
