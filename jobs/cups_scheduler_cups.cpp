/*
 * Answers the print logic's questions of the CUPS scheduler with libcups IPP requests, each
 * LibCupsConnection sending them over one HTTP connection that LibCupsScheduler::connect opens and
 * hands over. Each method builds a request, sends it with cupsDoRequest and copies what the reply
 * says into the plain structs the print logic reads. A failure is read from cupsLastError and
 * turned into text by lastCupsError. Job ends come from a job-completed subscription on the queue:
 * subscription first looks for one carrying kSubscriptionMark and creates one only when none is
 * found, and jobEnd then pulls that subscription's events.
 */
#include "jobs/cups_scheduler_cups.h"

#include "jobs/cups_handles.h"

#include <cups/cups.h>

#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

namespace tulmo {

namespace {

// Owns the libcups option array for one submit. Copying is deleted so that the array is freed
// exactly once, by the destructor.
class JobOptions {
public:
    JobOptions() = default;
    JobOptions(const JobOptions &) = delete;
    JobOptions &operator=(const JobOptions &) = delete;
    ~JobOptions() { cupsFreeOptions(m_count, m_options); }
    void add(const char *name, const std::string &value)
    {
        // cupsAddOption may move the array, so the pointer and the count are replaced together on
        // each add.
        m_count = cupsAddOption(name, value.c_str(), m_count, &m_options);
    }
    int count() const { return m_count; }
    cups_option_t *options() const { return m_options; }

private:
    int m_count = 0;
    cups_option_t *m_options = nullptr;
};

// Marks the agent's own subscriptions among other programs' on the same queue.
const char *const kSubscriptionMark = "tulmo-printer-service";

// A printer-state-reasons keyword of a printer in an error state: it prints nothing until mended.
bool ErrorReason(std::string_view reason)
{
    // Any keyword starting with "offline", such as "offline-report", and any ending in "-error"
    // counts as an error state.
    return reason.starts_with("offline") || reason.ends_with("-error");
}

std::string lastCupsError()
{
    const char *text = cupsLastErrorString();
    // Uses libcups' message for the last request. When that message is null or empty, the numeric
    // IPP status is given instead, so error text is never empty.
    return text && *text ? text : "IPP status " + std::to_string(static_cast<int>(cupsLastError()));
}

class LibCupsConnection final : public CupsConnection {
public:
    explicit LibCupsConnection(HttpConnection http) : m_http(std::move(http)) {}

    std::string defaultQueue(std::string &error) override
    {
        // With a null name, cupsGetNamedDest gives the default destination. A null result means
        // there is none or the request failed, and either case becomes error text.
        const Destination dest(cupsGetNamedDest(m_http.get(), nullptr, nullptr));
        if (!dest) {
            error = lastCupsError();
            return {};
        }
        return dest->name;
    }

    CupsQueueStatus queueStatus(const std::string &queue) override
    {
        CupsQueueStatus status;
        char uri[HTTP_MAX_URI];
        if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                             "/printers/%s", queue.c_str()) < HTTP_URI_STATUS_OK) {
            status.error = "the queue name cannot be put in a URI";
            return status;
        }
        static const char *const kWanted[] = {"printer-state", "printer-state-message",
                                              "printer-is-accepting-jobs", "printer-state-reasons"};
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
        // cupsDoRequest frees the request.
        const IppMessage reply(cupsDoRequest(m_http.get(), request, "/"));
        // Statuses up to IPP_STATUS_OK_CONFLICTING are the successful ones. Anything above counts
        // as an error, even when a reply came back.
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
            // Any printer-state other than idle or processing is the stopped case, and a stopped
            // queue holds its jobs.
            default:
                status.description = "stopped";
                status.holding = true;
                break;
            }
        }
        if (ipp_attribute_t *reasons = ippFindAttribute(reply.get(), "printer-state-reasons", IPP_TAG_KEYWORD)) {
            for (int i = 0; i < ippGetCount(reasons); ++i) {
                const char *reason = ippGetString(reasons, i, nullptr);
                if (!reason)
                    continue;
                // "paused" only holds. An error keyword also sets erring, so a printer that
                // reports idle but is offline still reads as holding.
                if (std::string_view(reason) == "paused")
                    status.holding = true;
                else if (ErrorReason(reason))
                    status.holding = status.erring = true;
            }
        }
        // Appended to the state word, for example "stopped, not accepting jobs". When
        // printer-state is missing, the description starts with the comma instead.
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

    int submit(const std::string &queue, const std::string &pdfPath, const std::string &title, int copies,
               std::string &error) override
    {
        JobOptions options;
        // The copies value is passed on as it was given. Fit scaling makes the scheduler size each
        // page to the paper.
        options.add("copies", std::to_string(copies));
        options.add("print-scaling", "fit");
        const int jobId = cupsPrintFile2(m_http.get(), queue.c_str(), pdfPath.c_str(), title.c_str(),
                                         options.count(), options.options());
        // cupsPrintFile2 gives 0 on failure, and any id that isn't positive is reported as 0 with
        // the error set.
        if (jobId <= 0) {
            error = lastCupsError();
            return 0;
        }
        return jobId;
    }

    CupsJobStatus job(int jobId) override
    {
        static const char *const kWanted[] = {"job-state", "job-state-reasons", "job-printer-state-message",
                                              "job-name"};
        ipp_t *request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        // The job is addressed by its id alone, so the queue it was sent to is not needed here.
        const std::string jobUri = "ipp://localhost/jobs/" + std::to_string(jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
        // cupsDoRequest frees the request.
        const IppMessage reply(cupsDoRequest(m_http.get(), request, "/"));
        CupsJobStatus status;
        if (!reply || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
            // notFound is set only for the IPP not-found status. This lets the caller tell a job
            // the scheduler has forgotten from one it couldn't ask about; known stays false in
            // both cases.
            status.notFound = cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
            status.reason = lastCupsError();
            return status;
        }
        ipp_attribute_t *state = ippFindAttribute(reply.get(), "job-state", IPP_TAG_ENUM);
        if (!state) {
            status.reason = "no job-state in the reply";
            return status;
        }
        // known is set only once the reply actually carries a job-state.
        status.known = true;
        status.state = static_cast<CupsJobState>(ippGetInteger(state, 0));
        if (ipp_attribute_t *reasons = ippFindAttribute(reply.get(), "job-state-reasons", IPP_TAG_KEYWORD)) {
            for (int i = 0; i < ippGetCount(reasons); ++i) {
                const char *reason = ippGetString(reasons, i, nullptr);
                // "none" is skipped, so a job with no reasons leaves reason empty. The reasons are
                // joined with ", " and the printer's message follows after "; ".
                if (!reason || std::string_view(reason) == "none")
                    continue;
                status.reason += (status.reason.empty() ? "" : ", ") + std::string(reason);
            }
        }
        if (ipp_attribute_t *message =
                ippFindAttribute(reply.get(), "job-printer-state-message", IPP_TAG_TEXT)) {
            const char *text = ippGetString(message, 0, nullptr);
            if (text && *text)
                status.reason += (status.reason.empty() ? "" : "; ") + std::string(text);
        }
        // IPP_TAG_ZERO finds job-name whatever its value tag, whether a plain name or one with a
        // language.
        if (ipp_attribute_t *name = ippFindAttribute(reply.get(), "job-name", IPP_TAG_ZERO)) {
            const char *text = ippGetString(name, 0, nullptr);
            status.name = text ? text : "";
        }
        return status;
    }

    bool cancel(const std::string &queue, int jobId, std::string &error) override
    {
        // With purge 0 the job is cancelled but kept in the history. Only IPP_STATUS_OK counts as
        // cancelled.
        if (cupsCancelJob2(m_http.get(), queue.c_str(), jobId, 0) == IPP_STATUS_OK)
            return true;
        error = lastCupsError();
        return false;
    }

    int subscription(const std::string &queue, std::string &error) override
    {
        // The same URI form queueStatus builds, so the subscription is made on the queue itself.
        char uri[HTTP_MAX_URI];
        if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                             "/printers/%s", queue.c_str()) < HTTP_URI_STATUS_OK) {
            error = "the queue name cannot be put in a URI";
            return 0;
        }
        // A subscription already marked as the agent's is reused, so each run finds the same one
        // instead of adding another. If the listing fails, a new subscription is created.
        if (const int found = findSubscription(uri))
            return found;
        ipp_t *request = ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        // ippget means the scheduler keeps the events until they are pulled; jobEnd pulls them
        // with Get-Notifications. Only job-completed events are asked for.
        ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
        ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events", nullptr, "job-completed");
        // This mark is what findSubscription matches later to recognise the subscription as the
        // agent's.
        ippAddOctetString(request, IPP_TAG_SUBSCRIPTION, "notify-user-data", kSubscriptionMark,
                          static_cast<int>(std::strlen(kSubscriptionMark)));
        // Kept until the scheduler's own limit: the same one serves every later run.
        ippAddInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration", 0);
        const IppMessage reply(cupsDoRequest(m_http.get(), request, "/"));
        ipp_attribute_t *id =
            reply ? ippFindAttribute(reply.get(), "notify-subscription-id", IPP_TAG_INTEGER) : nullptr;
        // A reply without notify-subscription-id fails the same way as an IPP error.
        if (!id || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
            error = lastCupsError();
            return 0;
        }
        return ippGetInteger(id, 0);
    }

    CupsJobEnd jobEnd(int subscriptionId, int jobId) override
    {
        CupsJobEnd end;
        ipp_t *request = ippNewRequest(IPP_OP_GET_NOTIFICATIONS);
        // Get-Notifications goes to the scheduler's root URI; the subscription id alone selects
        // which events are returned.
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids", subscriptionId);
        // Sequence number 1 asks for every event the subscription still keeps, starting from its
        // first.
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", 1);
        const IppMessage reply(cupsDoRequest(m_http.get(), request, "/"));
        if (!reply || cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
            end.reason = "its events cannot be read: " + lastCupsError();
            return end;
        }
        // Each event is a group of its own; the newest about the job wins.
        int eventJob = 0;
        std::optional<int> eventState;
        std::string eventName;
        // Commits the event gathered so far only when it names jobId and carried a job-state, then
        // clears it. A later matching event therefore overwrites an earlier one, and an event
        // naming the job but lacking job-state changes nothing.
        const auto closeEvent = [&] {
            if (eventJob == jobId && eventState) {
                end.found = true;
                end.state = static_cast<CupsJobState>(*eventState);
                end.name = eventName;
            }
            eventJob = 0;
            eventState.reset();
            eventName.clear();
        };
        for (ipp_attribute_t *attribute = ippFirstAttribute(reply.get()); attribute;
             attribute = ippNextAttribute(reply.get())) {
            const char *name = ippGetName(attribute);
            // A separator without a name, or an attribute outside an event-notification group,
            // ends the current event. The operation group ahead of the first event closes an empty
            // one, which changes nothing.
            if (!name || ippGetGroupTag(attribute) != IPP_TAG_EVENT_NOTIFICATION) {
                closeEvent();
                continue;
            }
            const std::string_view key(name);
            if (key == "notify-job-id")
                eventJob = ippGetInteger(attribute, 0);
            else if (key == "job-state")
                eventState = ippGetInteger(attribute, 0);
            else if (key == "job-name")
                eventName = ippGetString(attribute, 0, nullptr) ? ippGetString(attribute, 0, nullptr) : "";
        }
        // The last event has no separator after it, so it is closed here.
        closeEvent();
        if (!end.found)
            end.reason = "no event of it";
        return end;
    }

private:
    // The id of this agent's subscription on the printer at uri, 0 when it has none.
    int findSubscription(const char *uri)
    {
        static const char *const kWanted[] = {"notify-subscription-id", "notify-user-data"};
        ipp_t *request = ippNewRequest(IPP_OP_GET_SUBSCRIPTIONS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        // my-subscriptions limits the listing to this user's subscriptions; the mark then picks
        // out the agent's among them.
        ippAddBoolean(request, IPP_TAG_OPERATION, "my-subscriptions", 1);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
        const IppMessage reply(cupsDoRequest(m_http.get(), request, "/"));
        // A failed listing reads as no subscription, which makes subscription create a new one.
        if (!reply)
            return 0;
        // Each subscription is a group of its own.
        int id = 0;
        bool ours = false;
        // The loop has no end test. A null attribute is handled inside as one more group boundary,
        // so the last group is still checked before 0 is returned.
        for (ipp_attribute_t *attribute = ippFirstAttribute(reply.get());; attribute = ippNextAttribute(reply.get())) {
            const char *name = attribute ? ippGetName(attribute) : nullptr;
            if (!name || ippGetGroupTag(attribute) != IPP_TAG_SUBSCRIPTION) {
                // A group counts only when it had both an id and the mark; the first such group is
                // returned.
                if (id && ours)
                    return id;
                id = 0;
                ours = false;
                if (!attribute)
                    return 0;
                continue;
            }
            if (std::string_view(name) == "notify-subscription-id") {
                id = ippGetInteger(attribute, 0);
            } else if (std::string_view(name) == "notify-user-data") {
                int length = 0;
                const void *data = ippGetOctetString(attribute, 0, &length);
                // The user data is compared with its given length, because an octet string carries
                // no terminator.
                ours = data && std::string_view(static_cast<const char *>(data), length) == kSubscriptionMark;
            }
        }
    }

    HttpConnection m_http;
};

} // namespace

LibCupsScheduler::LibCupsScheduler(std::string server) : m_server(std::move(server)) {}

std::unique_ptr<CupsConnection> LibCupsScheduler::connect(std::string &server, std::string &error)
{
    // An empty m_server asks cupsServer() at each connect. server is set before the attempt so
    // that a failure can be logged with the name that was tried.
    server = m_server.empty() ? std::string(cupsServer()) : m_server;
    HttpConnection http(
        httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr));
    if (!http) {
        error = lastCupsError();
        return nullptr;
    }
    // A scheduler that stops answering must not hold the print past its limit.
    httpSetTimeout(http.get(), 10.0, nullptr, nullptr);
    // The HTTP handle is moved in, so the returned connection owns it from here on.
    return std::make_unique<LibCupsConnection>(std::move(http));
}

} // namespace tulmo
