/*
 * Turns a PDF URL into a printed invoice through a print backend and decides, route by route,
 * whether a print left in the print system must be made again. PrintRouteThrough has the backend
 * settle the earlier print and calls printAnew only when there is none, when the backend says to
 * print again, or the first time the print system has lost track of it. PdfPrinter::printRoute
 * hands it downloadAndPrint as that printAnew. downloadAndPrint creates a uniquely named temporary
 * file, downloads into it, checks status, size and PDF signature, then prints, and passes every
 * file it created to PendingFiles for later deletion.
 */
#include "jobs/pdf_print.h"

#include "jobs/pdf_download.h"
#include "jobs/pdf_signature.h"
#include "platform/agent_error.h"
#include "platform/temp_file.h"
#include "platform/text.h"
#include "platform/type_name.h"

#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>

namespace tulmo {

// Builds the value digit by digit in 64 bits and gives up once it passes INT32_MAX + 1, the
// largest magnitude a negative 32-bit value has; " 3 " gives 3, "-5" gives -5 and so 1, and a lone
// sign, an empty text or any non-digit gives 1.
int ParsePrintCopies(const std::string &copies)
{
    const std::string text = std::string(TrimBlanksAndControls(copies));
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return 1;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 1;
        value = value * 10 + (text[i] - '0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return 1;
    }
    if (negative)
        value = -value;
    // "2147483648" gets past the loop bound but not this check, so it gives 1 instead of wrapping.
    if (value > std::numeric_limits<int32_t>::max())
        return 1;
    return value < 1 ? 1 : static_cast<int>(value);
}

void PdfPrinter::logQuietly(const std::string &line) noexcept
{
    try {
        m_log.addLog(line);
    } catch (...) {
    }
}

// Delegates to the other constructor with a print-tool backend over toolDirectory.
PdfPrinter::PdfPrinter(LogSink &log, std::string toolDirectory, uint32_t cleanupDelayMs)
    : PdfPrinter(log, std::make_unique<PrintToolBackend>(log, std::move(toolDirectory)), cleanupDelayMs)
{
}

PdfPrinter::PdfPrinter(LogSink &log, std::unique_ptr<PrintBackend> backend, uint32_t cleanupDelayMs)
    : m_log(log), m_backend(std::move(backend)), m_pending(cleanupDelayMs)
{
}

bool PdfPrinter::DownloadAndPrintPDF(const std::string &pdfUrl, const std::string &printerName,
                                     const std::string &copies)
{
    // Passes no notes, so the backend's plain print is used and Held can't come back; only Printed
    // counts as true.
    return downloadAndPrint(pdfUrl, printerName, copies, nullptr) == RoutePrint::Printed;
}

namespace {

// Marks the print the print system accepts as one more reprint of a route whose earlier print
// it could not account for.
class ReprintNotes final : public SpoolNotes {
public:
    ReprintNotes(SpoolNotes &notes, int reprints) : m_notes(notes), m_reprints(reprints) {}
    // Copies the accepted print and stamps the reprint count on it, so a later settle of that
    // print sees unknownReprints above zero.
    void accepted(const SpooledPrint &print) override
    {
        SpooledPrint marked = print;
        marked.unknownReprints = m_reprints;
        m_notes.accepted(marked);
    }
    void ended() override { m_notes.ended(); }

private:
    SpoolNotes &m_notes;
    int m_reprints;
};

} // namespace

RouteAttempt PrintRouteThrough(PrintBackend &backend, LogSink &log, const std::optional<SpooledPrint> &earlier,
                               SpoolNotes &notes, const std::function<RoutePrint(SpoolNotes &)> &printAnew)
{
    // The second field is true exactly in the results where printAnew ran.
    if (!earlier)
        return {printAnew(notes), true};
    EarlierPrint settled = EarlierPrint::Failed;
    // Any error from the backend ends as Failed without printing anew, so a route is never printed
    // again while its earlier print can't be asked about.
    try {
        settled = backend.settleEarlier(*earlier, notes);
    } catch (const std::exception &e) {
        // Logging is guarded as well, so the function keeps its promise never to raise.
        try {
            log.addLog("DownloadAndPrintPDF exception: " + platform::TypeName(e) + ": " + e.what());
        } catch (...) {
        }
        return {RoutePrint::Failed, false};
    } catch (...) {
        return {RoutePrint::Failed, false};
    }
    switch (settled) {
    case EarlierPrint::Printed:
        return {RoutePrint::Printed, false};
    case EarlierPrint::Failed:
        return {RoutePrint::Failed, false};
    case EarlierPrint::Held:
        return {RoutePrint::Held, false};
    case EarlierPrint::PrintAgain:
        break;
    case EarlierPrint::Unknown: {
        // Printing on every time nobody can tell would print for ever: once more, then never.
        if (earlier->unknownReprints > 0) {
            log.addLog("Printed once more already after the print system lost track of it; not printed "
                       "again, taken as printed.");
            // The third field is set in both outcomes of the Unknown case.
            return {RoutePrint::Printed, false, true};
        }
        log.addLog("Printing it once more; it is never printed again for this reason.");
        // With unknownReprints 0 the notes are wrapped with 1, so the print accepted now is
        // recorded with 1 and the next Unknown for it stops at the branch above.
        ReprintNotes reprint(notes, earlier->unknownReprints + 1);
        return {printAnew(reprint), true, true};
    }
    }
    // Only PrintAgain reaches here, leaving the switch by its break.
    return {printAnew(notes), true};
}

RouteAttempt PdfPrinter::printRoute(const std::string &pdfUrl, const std::string &printerName,
                                    const std::string &copies, const std::optional<SpooledPrint> &earlier,
                                    SpoolNotes &notes)
{
    return PrintRouteThrough(*m_backend, m_log, earlier, notes, [&](SpoolNotes &routeNotes) {
        return downloadAndPrint(pdfUrl, printerName, copies, &routeNotes);
    });
}

RoutePrint PdfPrinter::downloadAndPrint(const std::string &pdfUrl, const std::string &printerName,
                                        const std::string &copies, SpoolNotes *notes)
{
    // Starts as Failed so that every caught error, and every check below that fails, yields
    // Failed; only a backend print changes it.
    RoutePrint result = RoutePrint::Failed;
    std::string tempPath;
    // Only a file this call created is ever deleted: an existing name is someone else's.
    bool created = false;
    try {
        m_log.addLog("DownloadAndPrintPDF");
        if (TrimBlanksAndControls(pdfUrl).empty()) {
            m_log.addLog("DownloadAndPrintPDF: PdfUrl is empty.");
            return RoutePrint::Failed;
        }
        const int copyCount = ParsePrintCopies(copies);
        // Checked before the temporary file exists, so an unready backend leaves nothing to clean
        // up.
        if (!m_backend->ready())
            return RoutePrint::Failed;
        // A fresh GUID per call keeps names apart; an exclusive create refuses a name that is
        // already there.
        tempPath = platform::JoinPath(platform::TemporaryDirectory(),
                                      kTempPdfPrefix + platform::NewGuidText() + kTempPdfSuffix);
        m_log.addLog("TempPdfPath> " + tempPath);

        m_log.addLog("Downloading PDF: " + pdfUrl);
        m_log.addLog("Temporary PDF path: " + tempPath);

        PdfDownloadReply reply;
        {
            // The scope closes the file before its size is read or the backend opens it; a failed
            // close counts as a write error, not a finished download.
            platform::ExclusiveFile file = platform::ExclusiveFile::create(tempPath);
            // Set only after create returns, so a name whose create threw is never queued for
            // deletion.
            created = true;
            reply = DownloadToFile(pdfUrl, file);
            if (!file.close())
                throw AgentError("EWriteError", "Stream write error");
        }

        // Each check runs only when the ones before passed: a reply outside 2xx is written to disk
        // but never printed.
        if (reply.status == 0) {
            m_log.addLog("PDF download failed: Empty HTTP response.");
        } else if (reply.status < 200 || reply.status >= 300) {
            m_log.addLog("PDF download failed. HTTP Status=" + std::to_string(reply.status) +
                         ", StatusText=" + reply.statusText);
        } else if (!platform::PathExists(tempPath)) {
            m_log.addLog("PDF download failed: Temporary file was not created.");
        } else if (const int64_t size = platform::FileSize(tempPath); size <= 0) {
            m_log.addLog("PDF download failed: Downloaded file is empty.");
        } else {
            m_log.addLog("PDF downloaded successfully. Size=" + std::to_string(size) + " bytes");
            // A wrong Content-Type only warns; the signature check on the head decides whether it
            // prints, and with notes the backend may give Held, without them only Printed or
            // Failed.
            if (!EqualsIgnoringAsciiCase(reply.contentType, "application/pdf"))
                m_log.addLog("Warning: Server Content-Type is \"" + reply.contentType +
                             "\" (expected application/pdf).");
            // A proxy's notice or a login page answered 200 must never be printed as the invoice.
            if (!StartsLikePdf(reply.head))
                m_log.addLog("PDF download failed: The reply is not a PDF file. It starts with \"" +
                             PrintableStart(reply.head) + "\".");
            else if (notes)
                result = m_backend->printNoted(tempPath, printerName, copyCount, *notes);
            else if (m_backend->print(tempPath, printerName, copyCount))
                result = RoutePrint::Printed;
        }
    } catch (const AgentError &e) {
        // A thrown download error, such as an oversized reply, ends as Failed; the partly written
        // file still reaches the cleanup below.
        result = RoutePrint::Failed;
        logQuietly("DownloadAndPrintPDF exception: " + e.className() + ": " + e.what());
    } catch (const std::exception &e) {
        result = RoutePrint::Failed;
        logQuietly("DownloadAndPrintPDF exception: " + platform::TypeName(e) + ": " + e.what());
    } catch (...) {
        result = RoutePrint::Failed;
    }
    // Reached after success and after every caught error, so each file this call created is queued
    // for deletion; PathExists skips one that is already gone.
    if (created && !tempPath.empty() && platform::PathExists(tempPath))
        m_pending.add(tempPath);
    return result;
}

} // namespace tulmo
