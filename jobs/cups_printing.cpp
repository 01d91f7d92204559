#include "jobs/cups_printing.h"

#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace tulmo {

namespace {

using Clock = std::chrono::steady_clock;

const char *stateName(CupsJobState state)
{
    switch (state) {
    case CupsJobState::Pending:
        return "pending";
    case CupsJobState::Held:
        return "held";
    case CupsJobState::Processing:
        return "processing";
    case CupsJobState::Stopped:
        return "stopped";
    case CupsJobState::Canceled:
        return "canceled";
    case CupsJobState::Aborted:
        return "aborted";
    case CupsJobState::Completed:
        return "completed";
    }
    return "unknown";
}

bool finished(const CupsJobStatus &status)
{
    return status.known && status.state >= CupsJobState::Canceled;
}

// A connection of its own to the scheduler; null, with failurePrefix and the reason logged, when
// it cannot be had.
std::unique_ptr<CupsConnection> connectTo(LogSink &log, CupsScheduler &scheduler,
                                          const std::string &failurePrefix)
{
    std::string server;
    std::string error;
    std::unique_ptr<CupsConnection> connection = scheduler.connect(server, error);
    if (!connection)
        log.addLog(failurePrefix + "cannot connect to the CUPS server " + server + ": " + error);
    return connection;
}

} // namespace

EarlierJobAction ActionForEarlierJob(std::optional<int> jobState)
{
    if (!jobState)
        return EarlierJobAction::PrintAgain;
    switch (static_cast<CupsJobState>(*jobState)) {
    case CupsJobState::Completed:
        return EarlierJobAction::RecordPrinted;
    case CupsJobState::Canceled:
    case CupsJobState::Aborted:
        return EarlierJobAction::PrintAgain;
    default:
        // Pending, held, processing, stopped, or a state this CUPS added: the job may still come
        // out, so it is waited for, and cancelled past the time limit, never printed beside it.
        return EarlierJobAction::Wait;
    }
}

CupsPrinting::CupsPrinting(LogSink &log, CupsScheduler &scheduler, SpoolClock &clock, uint32_t timeoutMs)
    : m_log(log), m_scheduler(scheduler), m_clock(clock), m_timeoutMs(timeoutMs)
{
}

bool CupsPrinting::print(const std::string &pdfPath, const std::string &printerName, int copies)
{
    return submitAndWait(pdfPath, printerName, copies, nullptr);
}

bool CupsPrinting::printNoted(const std::string &pdfPath, const std::string &printerName, int copies,
                              SpoolNotes &notes)
{
    return submitAndWait(pdfPath, printerName, copies, &notes);
}

bool CupsPrinting::submitAndWait(const std::string &pdfPath, const std::string &printerName, int copies,
                                 SpoolNotes *notes)
{
    // The time limit covers the whole print, as the print tool's does.
    const Clock::time_point deadline = m_clock.now() + std::chrono::milliseconds(m_timeoutMs);
    const bool toDefault = TrimBlanksAndControls(printerName).empty();
    m_log.addLog("Starting CUPS print...");
    m_log.addLog(toDefault ? std::string("Printer: [CUPS Default Printer]") : "Printer: " + printerName);
    m_log.addLog("Copies: " + std::to_string(copies));

    const std::unique_ptr<CupsConnection> connection = connectTo(m_log, m_scheduler, "CUPS print failed: ");
    if (!connection)
        return false;

    std::string queue = printerName;
    if (toDefault) {
        std::string error;
        queue = connection->defaultQueue(error);
        if (queue.empty()) {
            m_log.addLog("CUPS print failed: no default printer: " + error);
            return false;
        }
        m_log.addLog("CUPS default printer: " + queue);
    }

    // Asked before submitting because a submission to a missing queue only says "No such file or
    // directory"; the description goes with the reasons of failures.
    if (const CupsQueueStatus queueNow = connection->queueStatus(queue); !queueNow.error.empty()) {
        m_log.addLog("CUPS print failed: " + queueNow.error);
        return false;
    }

    // The temporary file's name is unique per print, so it also tells this job from another that
    // a reset scheduler gave the same id.
    const std::string title = pdfPath.substr(pdfPath.find_last_of('/') + 1);
    // CUPS takes its own copy of the file; ours is deleted later as on every path.
    std::string reason;
    const int jobId = connection->submit(queue, pdfPath, title, copies, reason);
    if (jobId <= 0) {
        const CupsQueueStatus queueNow = connection->queueStatus(queue);
        m_log.addLog("CUPS print failed: " + reason +
                     (queueNow.description.empty() ? "" : " (printer " + queueNow.description + ")"));
        return false;
    }
    // Noted before the line below, so by the time the line shows the note is taken.
    if (notes)
        notes->accepted(SpooledPrint{queue, jobId, title});
    m_log.addLog("Print job submitted to CUPS. JobId=" + std::to_string(jobId));
    return waitForJob(*connection, queue, jobId, deadline, notes);
}

// Watches the job until CUPS reports it ended or the deadline passes; past it the job is cancelled
// in CUPS. True only when it completed. notes, when given, is told when CUPS says the job ended
// without printing; a job whose end CUPS did not show stays noted.
bool CupsPrinting::waitForJob(CupsConnection &connection, const std::string &queue, int jobId,
                              Clock::time_point deadline, SpoolNotes *notes)
{
    const auto endedUnprinted = [notes](const CupsJobStatus &status) {
        if (notes && finished(status) && status.state != CupsJobState::Completed)
            notes->ended();
    };
    const std::string job = "CUPS job " + queue + "-" + std::to_string(jobId);
    CupsJobStatus status;
    std::string lastQueryError;
    auto pause = std::chrono::milliseconds(10);
    while (true) {
        status = connection.job(jobId);
        if (finished(status))
            break;
        if (!status.known && status.reason != lastQueryError) {
            lastQueryError = status.reason;
            m_log.addLog(job + ": cannot read its state: " + status.reason);
        }
        const Clock::time_point now = m_clock.now();
        if (now >= deadline)
            break;
        // Rounded up, so a wait shorter than a millisecond still reaches the deadline.
        m_clock.sleepFor(
            std::chrono::ceil<std::chrono::milliseconds>(std::min<Clock::duration>(pause, deadline - now)));
        pause = std::min(pause * 3 / 2, std::chrono::milliseconds(200));
    }

    if (!finished(status)) {
        const CupsQueueStatus queueNow = connection.queueStatus(queue);
        std::string why = status.known ? stateName(status.state) : "state unknown";
        if (!status.reason.empty())
            why += ": " + status.reason;
        if (!queueNow.description.empty())
            why += "; printer " + queueNow.description;
        m_log.addLog(job + " not completed within " + std::to_string(m_timeoutMs) + " ms (" + why + ").");
        if (std::string error; connection.cancel(queue, jobId, error))
            m_log.addLog("Timed-out " + job + " was cancelled.");
        else
            m_log.addLog("Cancelling " + job + " failed: " + error);
        // It may have ended between the last look and the cancel: a completed job is printed,
        // and printing it again would give a second ticket.
        status = connection.job(jobId);
        if (!status.known || status.state != CupsJobState::Completed) {
            endedUnprinted(status);
            return false;
        }
    }

    if (status.state == CupsJobState::Completed) {
        m_log.addLog(job + " completed.");
        return true;
    }
    m_log.addLog(job + " " + stateName(status.state) + ": " +
                 (status.reason.empty() ? std::string("no reason given") : status.reason));
    endedUnprinted(status);
    return false;
}

EarlierPrint CupsPrinting::settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes)
{
    const Clock::time_point deadline = m_clock.now() + std::chrono::milliseconds(m_timeoutMs);
    const std::string job =
        "CUPS job " + earlier.queue + "-" + std::to_string(earlier.jobId) + " from before the restart";
    const std::unique_ptr<CupsConnection> connection = connectTo(m_log, m_scheduler, job + ": ");
    if (!connection) {
        m_log.addLog(job + " is asked about again at the next listing.");
        return EarlierPrint::Failed;
    }
    const CupsJobStatus status = connection->job(earlier.jobId);
    if (!status.known && !status.notFound) {
        m_log.addLog(job + ": cannot read its state: " + status.reason +
                     "; it is asked about again at the next listing.");
        return EarlierPrint::Failed;
    }
    // A scheduler whose state was reset hands the same id to another document.
    const bool another = status.known && !status.name.empty() && status.name != earlier.document;
    const std::optional<int> state =
        status.known && !another ? std::optional<int>(static_cast<int>(status.state)) : std::nullopt;
    switch (ActionForEarlierJob(state)) {
    case EarlierJobAction::RecordPrinted:
        m_log.addLog(job + " completed; recorded as printed.");
        return EarlierPrint::Printed;
    case EarlierJobAction::PrintAgain: {
        std::string what;
        if (another)
            what = "is unknown to CUPS (job " + std::to_string(earlier.jobId) + " is now another document)";
        else if (!status.known)
            what = "is unknown to CUPS (" + status.reason + ")";
        else
            what = std::string(status.state == CupsJobState::Canceled ? "was cancelled" : "was aborted") +
                   (status.reason.empty() ? "" : " (" + status.reason + ")");
        m_log.addLog(job + " " + what + "; printing again.");
        notes.ended();
        return EarlierPrint::PrintAgain;
    }
    case EarlierJobAction::Wait:
        break;
    }
    m_log.addLog(job + " is still " + stateName(status.state) + "; waiting for it.");
    return waitForJob(*connection, earlier.queue, earlier.jobId, deadline, &notes) ? EarlierPrint::Printed
                                                                                   : EarlierPrint::Failed;
}

} // namespace tulmo
