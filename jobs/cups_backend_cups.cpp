#include "jobs/cups_backend.h"

#include "jobs/cups_handles.h"
#include "platform/text.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace tulmo {

namespace {

using Clock = std::chrono::steady_clock;

class JobOptions {
public:
    JobOptions() = default;
    JobOptions(const JobOptions &) = delete;
    JobOptions &operator=(const JobOptions &) = delete;
    ~JobOptions() { cupsFreeOptions(m_count, m_options); }
    void add(const char *name, const std::string &value)
    {
        m_count = cupsAddOption(name, value.c_str(), m_count, &m_options);
    }
    int count() const { return m_count; }
    cups_option_t *options() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t *m_options = nullptr;
};

std::string lastCupsError()
{
    const char *text = cupsLastErrorString();
    return text && *text ? text : "IPP status " + std::to_string(static_cast<int>(cupsLastError()));
}

struct JobStatus {
    bool known = false;
    ipp_status_t error = IPP_STATUS_OK; // why it is not known
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    std::string reason; // job-state-reasons and the printer's last message, as CUPS gives them
    std::string name;   // job-name, when CUPS shows it
};

const char *stateName(ipp_jstate_t state)
{
    switch (state) {
    case IPP_JSTATE_PENDING:
        return "pending";
    case IPP_JSTATE_HELD:
        return "held";
    case IPP_JSTATE_PROCESSING:
        return "processing";
    case IPP_JSTATE_STOPPED:
        return "stopped";
    case IPP_JSTATE_CANCELED:
        return "canceled";
    case IPP_JSTATE_ABORTED:
        return "aborted";
    case IPP_JSTATE_COMPLETED:
        return "completed";
    }
    return "unknown";
}

JobStatus queryJob(http_t *http, int jobId)
{
    static const char *const kWanted[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                          "job-name"};
    ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    const std::string jobUri = "ipp://localhost/jobs/" + std::to_string(jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    // cupsDoRequest frees the request.
    const IppMessage reply(cupsDoRequest(http, request, "/"));
    JobStatus status;
    if (!reply || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        status.error = cupsLastError();
        status.reason = lastCupsError();
        return status;
    }
    ipp_attribute_t *state = ippFindAttribute(reply.get(), "job-state", IPP_TAG_ENUM);
    if (!state) {
        status.reason = "no job-state in the reply";
        return status;
    }
    status.known = true;
    status.state = static_cast<ipp_jstate_t>(ippGetInteger(state, 0));
    if (ipp_attribute_t *reasons = ippFindAttribute(reply.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(reasons); ++i) {
            const char *reason = ippGetString(reasons, i, nullptr);
            if (!reason || std::string_view(reason) == "none")
                continue;
            status.reason += (status.reason.empty() ? "" : ", ") + std::string(reason);
        }
    }
    if (ipp_attribute_t *message = ippFindAttribute(reply.get(), "job-printer-state-message", IPP_TAG_TEXT)) {
        const char *text = ippGetString(message, 0, nullptr);
        if (text && *text)
            status.reason += (status.reason.empty() ? "" : "; ") + std::string(text);
    }
    if (ipp_attribute_t *name = ippFindAttribute(reply.get(), "job-name", IPP_TAG_ZERO)) {
        const char *text = ippGetString(name, 0, nullptr);
        status.name = text ? text : "";
    }
    return status;
}

struct QueueStatus {
    std::string error;       // CUPS's reason when it does not have the queue
    std::string description; // e.g. "stopped, not accepting jobs: closed for cleaning"
};

// Asked before submitting because a submission to a missing queue only says "No such file or
// directory"; the description goes with the reasons of failures.
QueueStatus queueStatus(http_t *http, const std::string &queue)
{
    QueueStatus status;
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                         "/printers/%s", queue.c_str()) < HTTP_URI_STATUS_OK) {
        status.error = "the queue name cannot be put in a URI";
        return status;
    }
    static const char *const kWanted[] = {"printer-state", "printer-state-message",
                                          "printer-is-accepting-jobs"};
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                  static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    const IppMessage reply(cupsDoRequest(http, request, "/"));
    if (!reply || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
        status.error = lastCupsError();
        return status;
    }
    if (ipp_attribute_t *state = ippFindAttribute(reply.get(), "printer-state", IPP_TAG_ENUM)) {
        switch (ippGetInteger(state, 0)) {
        case IPP_PSTATE_IDLE:
            status.description = "idle";
            break;
        case IPP_PSTATE_PROCESSING:
            status.description = "processing";
            break;
        default:
            status.description = "stopped";
            break;
        }
    }
    if (ipp_attribute_t *accepting =
            ippFindAttribute(reply.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        accepting && !ippGetBoolean(accepting, 0))
        status.description += ", not accepting jobs";
    if (ipp_attribute_t *message = ippFindAttribute(reply.get(), "printer-state-message", IPP_TAG_TEXT)) {
        const char *text = ippGetString(message, 0, nullptr);
        if (text && *text)
            status.description += std::string(": ") + text;
    }
    return status;
}

bool finished(const JobStatus &status)
{
    return status.known && status.state >= IPP_JSTATE_CANCELED;
}

// Watches the job until CUPS reports it ended or the deadline passes; past it the job is cancelled
// in CUPS. True only when it completed. notes, when given, is told when CUPS says the job ended
// without printing; a job whose end CUPS did not show stays noted.
bool waitForJob(LogSink &log, uint32_t timeoutMs, http_t *http, const std::string &queue, int jobId,
                Clock::time_point deadline, SpoolNotes *notes)
{
    const auto endedUnprinted = [notes](const JobStatus &status) {
        if (notes && finished(status) && status.state != IPP_JSTATE_COMPLETED)
            notes->ended();
    };
    const std::string job = "CUPS job " + queue + "-" + std::to_string(jobId);
    JobStatus status;
    std::string lastQueryError;
    auto pause = std::chrono::milliseconds(10);
    while (true) {
        status = queryJob(http, jobId);
        if (finished(status))
            break;
        if (!status.known && status.reason != lastQueryError) {
            lastQueryError = status.reason;
            log.addLog(job + ": cannot read its state: " + status.reason);
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            break;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 3 / 2, std::chrono::milliseconds(200));
    }

    if (!finished(status)) {
        const QueueStatus queueNow = queueStatus(http, queue);
        std::string why = status.known ? stateName(status.state) : "state unknown";
        if (!status.reason.empty())
            why += ": " + status.reason;
        if (!queueNow.description.empty())
            why += "; printer " + queueNow.description;
        log.addLog(job + " not completed within " + std::to_string(timeoutMs) + " ms (" + why + ").");
        if (cupsCancelJob2(http, queue.c_str(), jobId, 0) == IPP_STATUS_OK)
            log.addLog("Timed-out " + job + " was cancelled.");
        else
            log.addLog("Cancelling " + job + " failed: " + lastCupsError());
        // It may have ended between the last look and the cancel: a completed job is printed,
        // and printing it again would give a second ticket.
        status = queryJob(http, jobId);
        if (!status.known || status.state != IPP_JSTATE_COMPLETED) {
            endedUnprinted(status);
            return false;
        }
    }

    if (status.state == IPP_JSTATE_COMPLETED) {
        log.addLog(job + " completed.");
        return true;
    }
    log.addLog(job + " " + stateName(status.state) + ": " +
               (status.reason.empty() ? std::string("no reason given") : status.reason));
    endedUnprinted(status);
    return false;
}

} // namespace

CupsBackend::CupsBackend(LogSink &log, std::string server, uint32_t timeoutMs)
    : m_log(log), m_server(std::move(server)), m_timeoutMs(timeoutMs)
{
}

EarlierJobAction ActionForEarlierJob(std::optional<int> jobState)
{
    if (!jobState)
        return EarlierJobAction::PrintAgain;
    switch (*jobState) {
    case IPP_JSTATE_COMPLETED:
        return EarlierJobAction::RecordPrinted;
    case IPP_JSTATE_CANCELED:
    case IPP_JSTATE_ABORTED:
        return EarlierJobAction::PrintAgain;
    default:
        // Pending, held, processing, stopped, or a state this CUPS added: the job may still come
        // out, so it is waited for, and cancelled past the time limit, never printed beside it.
        return EarlierJobAction::Wait;
    }
}

namespace {

// A connection of its own to the scheduler (server, or CUPS's own choice when empty); null, with
// failurePrefix and the reason logged, when it cannot be had.
HttpConnection connectTo(LogSink &log, const std::string &configured, const std::string &failurePrefix)
{
    const std::string server = configured.empty() ? std::string(cupsServer()) : configured;
    HttpConnection http(
        httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr));
    if (!http) {
        log.addLog(failurePrefix + "cannot connect to the CUPS server " + server + ": " + lastCupsError());
        return http;
    }
    // A scheduler that stops answering must not hold the print past its limit.
    httpSetTimeout(http.get(), 10.0, nullptr, nullptr);
    return http;
}

} // namespace

bool CupsBackend::print(const std::string &pdfPath, const std::string &printerName, int copies)
{
    return submitAndWait(pdfPath, printerName, copies, nullptr);
}

bool CupsBackend::printNoted(const std::string &pdfPath, const std::string &printerName, int copies,
                             SpoolNotes &notes)
{
    return submitAndWait(pdfPath, printerName, copies, &notes);
}

bool CupsBackend::submitAndWait(const std::string &pdfPath, const std::string &printerName, int copies,
                                SpoolNotes *notes)
{
    // The time limit covers the whole print, as the print tool's does.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    const bool toDefault = TrimBlanksAndControls(printerName).empty();
    m_log.addLog("Starting CUPS print...");
    m_log.addLog(toDefault ? std::string("Printer: [CUPS Default Printer]") : "Printer: " + printerName);
    m_log.addLog("Copies: " + std::to_string(copies));

    const HttpConnection http = connectTo(m_log, m_server, "CUPS print failed: ");
    if (!http)
        return false;

    std::string queue = printerName;
    if (toDefault) {
        const Destination dest(cupsGetNamedDest(http.get(), nullptr, nullptr));
        if (!dest) {
            m_log.addLog("CUPS print failed: no default printer: " + lastCupsError());
            return false;
        }
        queue = dest->name;
        m_log.addLog("CUPS default printer: " + queue);
    }

    if (const QueueStatus queueNow = queueStatus(http.get(), queue); !queueNow.error.empty()) {
        m_log.addLog("CUPS print failed: " + queueNow.error);
        return false;
    }

    JobOptions options;
    options.add("copies", std::to_string(copies));
    options.add("print-scaling", "fit");
    // The temporary file's name is unique per print, so it also tells this job from another that
    // a reset scheduler gave the same id.
    const std::string title = pdfPath.substr(pdfPath.find_last_of('/') + 1);
    // CUPS takes its own copy of the file; ours is deleted later as on every path.
    const int jobId = cupsPrintFile2(http.get(), queue.c_str(), pdfPath.c_str(), title.c_str(),
                                     options.count(), options.options());
    if (jobId <= 0) {
        const std::string reason = lastCupsError();
        const QueueStatus queueNow = queueStatus(http.get(), queue);
        m_log.addLog("CUPS print failed: " + reason +
                     (queueNow.description.empty() ? "" : " (printer " + queueNow.description + ")"));
        return false;
    }
    // Noted before the line below, so by the time the line shows the note is taken.
    if (notes)
        notes->accepted(SpooledPrint{queue, jobId, title});
    m_log.addLog("Print job submitted to CUPS. JobId=" + std::to_string(jobId));
    return waitForJob(m_log, m_timeoutMs, http.get(), queue, jobId, deadline, notes);
}

EarlierPrint CupsBackend::settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(m_timeoutMs);
    const std::string job =
        "CUPS job " + earlier.queue + "-" + std::to_string(earlier.jobId) + " from before the restart";
    const HttpConnection http = connectTo(m_log, m_server, job + ": ");
    if (!http) {
        m_log.addLog(job + " is asked about again at the next listing.");
        return EarlierPrint::Failed;
    }
    const JobStatus status = queryJob(http.get(), earlier.jobId);
    if (!status.known && status.error != IPP_STATUS_ERROR_NOT_FOUND) {
        m_log.addLog(job + ": cannot read its state: " + status.reason +
                     "; it is asked about again at the next listing.");
        return EarlierPrint::Failed;
    }
    // A scheduler whose state was reset hands the same id to another document.
    const bool another = status.known && !status.name.empty() && status.name != earlier.document;
    const std::optional<int> state =
        status.known && !another ? std::optional<int>(status.state) : std::nullopt;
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
            what = std::string(status.state == IPP_JSTATE_CANCELED ? "was cancelled" : "was aborted") +
                   (status.reason.empty() ? "" : " (" + status.reason + ")");
        m_log.addLog(job + " " + what + "; printing again.");
        notes.ended();
        return EarlierPrint::PrintAgain;
    }
    case EarlierJobAction::Wait:
        break;
    }
    m_log.addLog(job + " is still " + stateName(status.state) + "; waiting for it.");
    return waitForJob(m_log, m_timeoutMs, http.get(), earlier.queue, earlier.jobId, deadline, &notes)
               ? EarlierPrint::Printed
               : EarlierPrint::Failed;
}

} // namespace tulmo
