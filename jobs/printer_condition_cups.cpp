/*
 * Reads one CUPS printer's state over IPP, opening a new scheduler connection for each reading.
 * Each failure becomes a condition: unreached when the scheduler or the request fails, and not
 * found when the queue or the default is missing. Any attribute the reply lacks keeps
 * PrinterCondition's default, so a bare reply reads as a found, running, accepting printer with an
 * unknown queue count.
 */
#include "jobs/printer_condition.h"

#include "jobs/cups_handles.h"
#include "jobs/print_tool_backend.h"
#include "platform/paths.h"

#include <cups/cups.h>

#include <iterator>

namespace tulmo {

namespace {

PrinterCondition Unreached(const std::string &why)
{
    PrinterCondition condition;
    condition.reached = false;
    condition.message = why;
    return condition;
}

std::string LastError()
{
    const char *text = cupsLastErrorString();
    // Falls back to the numeric IPP status when CUPS gives no text, so the message is never empty.
    return text && *text ? text : "IPP status " + std::to_string(static_cast<int>(cupsLastError()));
}

class CupsConditions final : public PrinterConditions {
public:
    CupsConditions(std::string toolDirectory, std::string server)
        : m_toolDirectory(std::move(toolDirectory)), m_server(std::move(server))
    {
    }

    PrinterCondition read(const std::string &printer) override
    {
        // An empty tool directory never counts as holding the tool, so readings then always go to
        // CUPS.
        if (!m_toolDirectory.empty() &&
            platform::PathExists(platform::JoinPath(m_toolDirectory, kPrintToolName)))
            return Unreached("the print tool prints here");
        // A connection per reading: readings come seconds apart, from a worker.
        const std::string server = m_server.empty() ? std::string(cupsServer()) : m_server;
        // Opens a blocking connection with a 5000 ms time-out over any address family, using the
        // encryption CUPS is configured for.
        const HttpConnection http(
            httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr));
        if (!http)
            return Unreached("CUPS scheduler not reached");

        std::string queue = printer;
        if (queue.empty()) {
            // With a null name, cupsGetNamedDest returns the default destination, so an empty
            // printer resolves to the default queue's name.
            const Destination dest(
                cupsGetNamedDest(http.get(), nullptr, nullptr));
            if (!dest) {
                PrinterCondition condition;
                condition.found = false;
                condition.message = "no default printer";
                return condition;
            }
            queue = dest->name;
        }

        char uri[HTTP_MAX_URI];
        // The host part is fixed at localhost and only the path names the queue, escaped by the
        // URI coding.
        if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                             "/printers/%s", queue.c_str()) < HTTP_URI_STATUS_OK) {
            PrinterCondition condition;
            condition.found = false;
            condition.message = "the queue name cannot be put in a URI";
            return condition;
        }
        static const char *const kWanted[] = {"printer-state", "printer-state-reasons", "printer-state-message",
                                              "printer-is-accepting-jobs", "queued-job-count"};
        // cupsDoRequest takes ownership of the request and frees it, so it is not freed here.
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kWanted)), nullptr, kWanted);
        const IppMessage reply(cupsDoRequest(http.get(), request, "/"));
        // Checked before the reply, because a not-found answer marks the printer as missing, not
        // the scheduler as unreached.
        if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
            PrinterCondition condition;
            condition.found = false;
            condition.message = LastError();
            return condition;
        }
        // IPP statuses up to OK_CONFLICTING are successes; anything higher, or no reply at all,
        // counts as unreached.
        if (!reply || cupsLastError() > IPP_STATUS_OK_CONFLICTING)
            return Unreached(LastError());

        PrinterCondition condition;
        if (ipp_attribute_t *state = ippFindAttribute(reply.get(), "printer-state", IPP_TAG_ENUM))
            condition.stopped = ippGetInteger(state, 0) == IPP_PSTATE_STOPPED;
        if (ipp_attribute_t *accepting =
                ippFindAttribute(reply.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
            condition.accepting = ippGetBoolean(accepting, 0) != 0;
        // Empty keywords are skipped, so reasons holds only non-empty strings, in the order the
        // reply lists them.
        if (ipp_attribute_t *reasons =
                ippFindAttribute(reply.get(), "printer-state-reasons", IPP_TAG_KEYWORD))
            for (int i = 0; i < ippGetCount(reasons); ++i)
                if (const char *reason = ippGetString(reasons, i, nullptr); reason && *reason)
                    condition.reasons.emplace_back(reason);
        if (ipp_attribute_t *message = ippFindAttribute(reply.get(), "printer-state-message", IPP_TAG_TEXT))
            if (const char *text = ippGetString(message, 0, nullptr))
                condition.message = text;
        if (ipp_attribute_t *queued = ippFindAttribute(reply.get(), "queued-job-count", IPP_TAG_INTEGER))
            condition.queuedJobs = ippGetInteger(queued, 0);
        return condition;
    }

private:
    std::string m_toolDirectory;
    std::string m_server;
};

} // namespace

std::unique_ptr<PrinterConditions> MakePrinterConditions(std::string toolDirectory, std::string server)
{
    return std::make_unique<CupsConditions>(std::move(toolDirectory), std::move(server));
}

} // namespace tulmo
