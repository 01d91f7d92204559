// The agent's decisions about a print through CUPS, on any scheduler and clock: submit the PDF to a
// queue, then watch the job until CUPS reports it completed. A job that CUPS aborts or cancels
// fails with CUPS's reason; one not completed within the time limit is cancelled in CUPS, so it
// can never come out later on top of a retry. A job an agent that died left in CUPS is asked about
// again, so it is neither printed twice nor lost. A print a queue keeps while it can't print
// (stopped, in an error state) is left there, noted, and the other printers go on. Knows nothing
// of libcups (cups_backend does).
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
    [[nodiscard]] RoutePrint printNoted(const std::string &pdfPath, const std::string &printerName, int copies,
                                        SpoolNotes &notes) override;
    // Completed: printed. Pending, held, processing: held while its queue can't print, otherwise
    // waited for as a print is. Cancelled, aborted: printed again. Gone from the history: as the
    // queue's job events tell, and unknown when they can't. CUPS not answering: failed, and the
    // note is kept.
    [[nodiscard]] EarlierPrint settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes) override;

private:
    struct Watched {
        std::string queue;
        int jobId = 0;
        std::string document;
        int subscription = 0; // 0: looked up when needed
    };
    RoutePrint submitAndWait(const std::string &pdfPath, const std::string &printerName, int copies,
                             SpoolNotes *notes);
    RoutePrint waitForJob(CupsConnection &connection, const Watched &watched,
                          std::chrono::steady_clock::time_point deadline, SpoolNotes *notes);
    std::optional<CupsJobStatus> endFromEvents(CupsConnection &connection, const Watched &watched,
                                               std::string &why);

    LogSink &m_log;
    CupsScheduler &m_scheduler;
    SpoolClock &m_clock;
    uint32_t m_timeoutMs;
};

} // namespace tulmo
