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

// The line of a print left in a queue that can't print now.
std::string HeldLine(const std::string &job, const std::string &printer)
{
    return job + " waits in a queue that can't print now (printer " + printer +
           "); the other printers go on, and it is asked about at the next listing.";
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
    return submitAndWait(pdfPath, printerName, copies, nullptr) == RoutePrint::Printed;
}

RoutePrint CupsPrinting::printNoted(const std::string &pdfPath, const std::string &printerName, int copies,
                                    SpoolNotes &notes)
{
    return submitAndWait(pdfPath, printerName, copies, &notes);
}

RoutePrint CupsPrinting::submitAndWait(const std::string &pdfPath, const std::string &printerName, int copies,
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
        return RoutePrint::Failed;

    std::string queue = printerName;
    if (toDefault) {
        std::string error;
        queue = connection->defaultQueue(error);
        if (queue.empty()) {
            m_log.addLog("CUPS print failed: no default printer: " + error);
            return RoutePrint::Failed;
        }
        m_log.addLog("CUPS default printer: " + queue);
    }

    // Asked before submitting because a submission to a missing queue only says "No such file or
    // directory"; the description goes with the reasons of failures.
    const CupsQueueStatus before = connection->queueStatus(queue);
    if (!before.error.empty()) {
        m_log.addLog("CUPS print failed: " + before.error);
        return RoutePrint::Failed;
    }

    // Subscribed before the job exists, so its end is told even once CUPS drops it from its
    // history. Without a subscription the job's history is all there is.
    std::string subscriptionError;
    const int subscription = connection->subscription(queue, subscriptionError);
    if (subscription == 0)
        m_log.addLog("CUPS job events of " + queue + " cannot be subscribed to: " + subscriptionError);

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
        return RoutePrint::Failed;
    }
    // Noted before the line below, so by the time the line shows the note is taken.
    if (notes)
        notes->accepted(SpooledPrint{queue, jobId, title});
    m_log.addLog("Print job submitted to CUPS. JobId=" + std::to_string(jobId));
    const std::string job = "CUPS job " + queue + "-" + std::to_string(jobId);
    // A queue that can't print now keeps the ticket and prints it later: the other printers go
    // on meanwhile. Only a noted print can be left so; a test print waits as ever.
    if (notes && before.holding) {
        m_log.addLog(HeldLine(job, before.description));
        return RoutePrint::Held;
    }
    return waitForJob(*connection, Watched{queue, jobId, title, subscription}, deadline, notes);
}

// The job's end as the queue's events tell it, once CUPS no longer knows the job itself.
std::optional<CupsJobStatus> CupsPrinting::endFromEvents(CupsConnection &connection, const Watched &watched,
                                                         std::string &why)
{
    int subscription = watched.subscription;
    if (subscription == 0) {
        std::string error;
        subscription = connection.subscription(watched.queue, error);
        if (subscription == 0) {
            why = "no job events: " + error;
            return std::nullopt;
        }
    }
    const CupsJobEnd end = connection.jobEnd(subscription, watched.jobId);
    if (!end.found) {
        why = end.reason;
        return std::nullopt;
    }
    // A reset scheduler hands the same id to another document.
    if (!end.name.empty() && end.name != watched.document) {
        why = "an event of that id names another document";
        return std::nullopt;
    }
    CupsJobStatus status;
    status.known = true;
    status.state = end.state;
    status.name = end.name;
    status.reason = "as its events tell";
    return status;
}

// Watches the job until CUPS reports it ended or the deadline passes; past it the job is cancelled
// in CUPS. notes, when given, is told when CUPS says the job ended without printing; a job whose
// end CUPS did not show stays noted, and a noted one its queue keeps unprinted is left Held.
RoutePrint CupsPrinting::waitForJob(CupsConnection &connection, const Watched &watched,
                                    Clock::time_point deadline, SpoolNotes *notes)
{
    const auto endedUnprinted = [notes](const CupsJobStatus &status) {
        if (notes && finished(status) && status.state != CupsJobState::Completed)
            notes->ended();
    };
    const std::string &queue = watched.queue;
    const int jobId = watched.jobId;
    const std::string job = "CUPS job " + queue + "-" + std::to_string(jobId);
    CupsJobStatus status;
    std::string lastQueryError;
    auto pause = std::chrono::milliseconds(10);
    while (true) {
        status = connection.job(jobId);
        if (status.notFound) {
            // Gone from the history (PreserveJobHistory No, a purge): only its events can tell.
            std::string why;
            if (const std::optional<CupsJobStatus> end = endFromEvents(connection, watched, why)) {
                status = *end;
                break;
            }
            m_log.addLog(job + " is gone from CUPS and nothing tells how it ended (" + why +
                         "); it is asked about at the next listing.");
            return RoutePrint::Failed;
        }
        if (finished(status))
            break;
        if (!status.known && status.reason != lastQueryError) {
            lastQueryError = status.reason;
            m_log.addLog(job + ": cannot read its state: " + status.reason);
        }
        // A stopped queue finishes the job it has begun; a printer in an error state does not.
        if (notes && status.known) {
            if (const CupsQueueStatus queueNow = connection.queueStatus(queue);
                queueNow.holding && (status.state != CupsJobState::Processing || queueNow.erring)) {
                m_log.addLog(HeldLine(job, queueNow.description));
                return RoutePrint::Held;
            }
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
        if (status.notFound) {
            std::string unused;
            if (const std::optional<CupsJobStatus> end = endFromEvents(connection, watched, unused))
                status = *end;
        }
        if (!status.known || status.state != CupsJobState::Completed) {
            endedUnprinted(status);
            return RoutePrint::Failed;
        }
    }

    if (status.state == CupsJobState::Completed) {
        m_log.addLog(job + " completed.");
        return RoutePrint::Printed;
    }
    m_log.addLog(job + " " + stateName(status.state) + ": " +
                 (status.reason.empty() ? std::string("no reason given") : status.reason));
    endedUnprinted(status);
    return RoutePrint::Failed;
}

EarlierPrint CupsPrinting::settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes)
{
    const Clock::time_point deadline = m_clock.now() + std::chrono::milliseconds(m_timeoutMs);
    const std::string job =
        "CUPS job " + earlier.queue + "-" + std::to_string(earlier.jobId) + " noted earlier";
    const std::unique_ptr<CupsConnection> connection = connectTo(m_log, m_scheduler, job + ": ");
    if (!connection) {
        m_log.addLog(job + " is asked about again at the next listing.");
        return EarlierPrint::Failed;
    }
    const Watched watched{earlier.queue, earlier.jobId, earlier.document, 0};
    CupsJobStatus status = connection->job(earlier.jobId);
    if (!status.known && !status.notFound) {
        m_log.addLog(job + ": cannot read its state: " + status.reason +
                     "; it is asked about again at the next listing.");
        return EarlierPrint::Failed;
    }
    // A scheduler whose state was reset hands the same id to another document.
    const bool another = status.known && !status.name.empty() && status.name != earlier.document;
    std::string unknownWhy;
    if (!status.known || another) {
        // Not in the history: the queue's events may still tell how it ended.
        std::string why;
        if (std::optional<CupsJobStatus> end = endFromEvents(*connection, watched, why)) {
            status = *end;
        } else {
            unknownWhy = another ? "job " + std::to_string(earlier.jobId) + " is now another document"
                                 : status.reason;
            unknownWhy += "; " + why;
        }
    }
    if (!unknownWhy.empty()) {
        // The note stays until a new print replaces it: it carries how often the route was
        // printed again for this reason.
        m_log.addLog(job + " is unknown to CUPS (" + unknownWhy + "): CUPS can't tell whether it printed.");
        return EarlierPrint::Unknown;
    }
    switch (ActionForEarlierJob(static_cast<int>(status.state))) {
    case EarlierJobAction::RecordPrinted:
        m_log.addLog(job + " completed; recorded as printed.");
        return EarlierPrint::Printed;
    case EarlierJobAction::PrintAgain: {
        const std::string what =
            std::string(status.state == CupsJobState::Canceled ? "was cancelled" : "was aborted") +
            (status.reason.empty() ? "" : " (" + status.reason + ")");
        m_log.addLog(job + " " + what + "; printing again.");
        notes.ended();
        return EarlierPrint::PrintAgain;
    }
    case EarlierJobAction::Wait:
        break;
    }
    if (const CupsQueueStatus queueNow = connection->queueStatus(earlier.queue); queueNow.holding) {
        m_log.addLog(job + " is still " + stateName(status.state) + " in a queue that can't print now (printer " +
                     queueNow.description + "); it is asked about again at the next listing.");
        return EarlierPrint::Held;
    }
    m_log.addLog(job + " is still " + stateName(status.state) + "; waiting for it.");
    switch (waitForJob(*connection, watched, deadline, &notes)) {
    case RoutePrint::Printed:
        return EarlierPrint::Printed;
    case RoutePrint::Held:
        return EarlierPrint::Held;
    case RoutePrint::Failed:
        break;
    }
    return EarlierPrint::Failed;
}

} // namespace tulmo
