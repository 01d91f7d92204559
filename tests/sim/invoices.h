// The invoice printer of the simulated shop: the invoice "downloaded" from the cloud's print page
// (which may be down), then printed through a print backend: the simulated print tool, or the
// agent's real CUPS logic talking to the simulated scheduler. The choice between asking about an
// earlier print and printing anew is the agent's own (PrintRouteThrough).
#pragma once

#include "jobs/invoice_printer.h"
#include "jobs/print_backend.h"
#include "platform/log_sink.h"
#include "tests/sim/cloud.h"
#include "tests/sim/scheduler.h"

#include <cstdint>
#include <string>

namespace tulmo::sim {

class SimInvoices final : public InvoicePrinter {
public:
    SimInvoices(Scheduler &scheduler, History &history, Cloud &cloud, PrintBackend &backend, LogSink &log)
        : m_scheduler(scheduler), m_history(history), m_cloud(cloud), m_backend(backend), m_log(log)
    {
    }

    [[nodiscard]] bool DownloadAndPrintPDF(const std::string &pdfUrl, const std::string &printerName,
                                           const std::string &copies) override;
    [[nodiscard]] RouteAttempt printRoute(const std::string &pdfUrl, const std::string &printerName,
                                          const std::string &copies, const std::optional<SpooledPrint> &earlier,
                                          SpoolNotes &notes) override;

    void setPrintPageDown(bool down) { m_pageDown = down; }
    // The cloud job a downloaded file holds.
    [[nodiscard]] static int64_t JobOfFile(const std::string &path);

private:
    RoutePrint printAnew(const std::string &pdfUrl, const std::string &printerName, const std::string &copies,
                   SpoolNotes *notes);

    Scheduler &m_scheduler;
    History &m_history;
    Cloud &m_cloud;
    PrintBackend &m_backend;
    LogSink &m_log;
    bool m_pageDown = false;
    uint64_t m_files = 0;
};

} // namespace tulmo::sim
