// Prints through CUPS (libcups): submits the PDF to a queue with its copies and fit-to-page
// scaling, then watches the job until CUPS reports it completed. A job that CUPS aborts or
// cancels fails with CUPS's reason; one not completed within the time limit is cancelled in
// CUPS, so it can never come out later on top of a retry. A job an agent that died left in CUPS
// is asked about again, so it is neither printed twice nor lost. Built on Linux only.
#pragma once

#include "jobs/print_backend.h"
#include "jobs/print_tool_backend.h"
#include "platform/time_scale.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tulmo {

// What is done about a job an earlier run left in CUPS, by its job-state now (an IPP job-state
// value; empty when CUPS does not know the job, or the id now names another document).
enum class EarlierJobAction { RecordPrinted, Wait, PrintAgain };
[[nodiscard]] EarlierJobAction ActionForEarlierJob(std::optional<int> jobState);

class CupsBackend final : public PrintBackend {
public:
    // server: a CUPS server name or the path of its socket; empty for CUPS's own choice
    // (CUPS_SERVER, client.conf, else the local scheduler).
    explicit CupsBackend(LogSink &log, std::string server = {},
                         uint32_t timeoutMs = platform::ScaledMs(kPrintToolTimeoutMs));

    // Whether CUPS can print is only known when a job is submitted.
    [[nodiscard]] bool ready() override { return true; }
    // Each call has its own connection to the scheduler, so calls may run on any thread.
    [[nodiscard]] bool print(const std::string &pdfPath, const std::string &printerName, int copies) override;
    [[nodiscard]] bool printNoted(const std::string &pdfPath, const std::string &printerName, int copies,
                                  SpoolNotes &notes) override;
    // Completed: printed. Pending, held, processing: waited for as a print is. Cancelled,
    // aborted, unknown: printed again. CUPS not answering: failed, and the note is kept.
    [[nodiscard]] EarlierPrint settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes) override;

private:
    bool submitAndWait(const std::string &pdfPath, const std::string &printerName, int copies,
                       SpoolNotes *notes);

    LogSink &m_log;
    std::string m_server;
    uint32_t m_timeoutMs;
};

} // namespace tulmo
