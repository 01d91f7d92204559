// The test ticket of the printer settings window: one page made with Qt's own PDF writer (shop
// id, printer, copies, date and time, in Persian) and printed through the agent's print backend.
#pragma once

#include "app/core/agent_status.h"
#include "jobs/print_backend.h"
#include "platform/log_sink.h"
#include "protocol/handback_queue.h"
#include "settings/test_ticket_printer.h"

#include <QDateTime>

#include <memory>
#include <string>

namespace tulmo {

// Writes the ticket to path; false when the file could not be made.
[[nodiscard]] bool WriteTestTicket(const QString &path, int32_t shopId, const QString &printer, int copies,
                                   const QDateTime &when);

class BackendTestTicket final : public TestTicketPrinter {
public:
    BackendTestTicket(PrintBackend &backend, LogSink &log, HandBackQueue &queue, AgentStatus &status,
                      int32_t shopId)
        : m_backend(backend), m_log(log), m_queue(queue), m_status(status), m_shopId(shopId)
    {
    }

    bool printTestTicket(const QString &printer, int copies) override;

private:
    PrintBackend &m_backend;
    LogSink &m_log;
    HandBackQueue &m_queue;
    AgentStatus &m_status;
    int32_t m_shopId;
};

} // namespace tulmo
