// The agent's decisions about a print through CUPS, on any scheduler and clock: submit the PDF to a
// queue, then watch the job until CUPS reports it completed. A job that CUPS aborts or cancels
// fails with CUPS's reason; one not completed within the time limit is cancelled in CUPS, so it
// can never come out later on top of a retry. A job an agent that died left in CUPS is asked about
// again, so it is neither printed twice nor lost. Knows nothing of libcups (cups_backend does).
#pragma once

#include "jobs/cups_scheduler.h"
#include "jobs/print_backend.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tulmo {

// What is done about a job an earlier run left in CUPS, by its job-state now (an IPP job-state
// value; empty when CUPS does not know the job, or the id now names another document).
enum class EarlierJobAction { RecordPrinted, Wait, PrintAgain };
[[nodiscard]] EarlierJobAction ActionForEarlierJob(std::optional<int> jobState);

class CupsPrinting final : public PrintBackend {
public:
    // Each call connects to the scheduler on its own, so calls may run on several threads at once
    // when scheduler and clock allow it. timeoutMs covers a whole print, submission included.
    CupsPrinting(LogSink &log, CupsScheduler &scheduler, SpoolClock &clock, uint32_t timeoutMs);
    CupsPrinting(const CupsPrinting &) = delete;
    CupsPrinting &operator=(const CupsPrinting &) = delete;

    // Whether CUPS can print is only known when a job is submitted.
    [[nodiscard]] bool ready() override { return true; }
    [[nodiscard]] bool print(const std::string &pdfPath, const std::string &printerName, int copies) override;
    [[nodiscard]] bool printNoted(const std::string &pdfPath, const std::string &printerName, int copies,
                                  SpoolNotes &notes) override;
    // Completed: printed. Pending, held, processing: waited for as a print is. Cancelled,
    // aborted, unknown: printed again. CUPS not answering: failed, and the note is kept.
    [[nodiscard]] EarlierPrint settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes) override;

private:
    bool submitAndWait(const std::string &pdfPath, const std::string &printerName, int copies,
                       SpoolNotes *notes);
    bool waitForJob(CupsConnection &connection, const std::string &queue, int jobId,
                    std::chrono::steady_clock::time_point deadline, SpoolNotes *notes);

    LogSink &m_log;
    CupsScheduler &m_scheduler;
    SpoolClock &m_clock;
    uint32_t m_timeoutMs;
};

} // namespace tulmo
