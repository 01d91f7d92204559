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
    return downloadAndPrint(pdfUrl, printerName, copies, nullptr);
}

bool PrintRouteThrough(PrintBackend &backend, LogSink &log, const std::optional<SpooledPrint> &earlier,
                       SpoolNotes &notes, const std::function<bool()> &printAnew)
{
    if (earlier) {
        try {
            switch (backend.settleEarlier(*earlier, notes)) {
            case EarlierPrint::Printed:
                return true;
            case EarlierPrint::Failed:
                return false;
            case EarlierPrint::PrintAgain:
                break;
            }
        } catch (const std::exception &e) {
            try {
                log.addLog("DownloadAndPrintPDF exception: " + platform::TypeName(e) + ": " + e.what());
            } catch (...) {
            }
            return false;
        } catch (...) {
            return false;
        }
    }
    return printAnew();
}

bool PdfPrinter::printRoute(const std::string &pdfUrl, const std::string &printerName,
                            const std::string &copies, const std::optional<SpooledPrint> &earlier,
                            SpoolNotes &notes)
{
    return PrintRouteThrough(*m_backend, m_log, earlier, notes,
                             [&] { return downloadAndPrint(pdfUrl, printerName, copies, &notes); });
}

bool PdfPrinter::downloadAndPrint(const std::string &pdfUrl, const std::string &printerName,
                                  const std::string &copies, SpoolNotes *notes)
{
    bool result = false;
    std::string tempPath;
    // Only a file this call created is ever deleted: an existing name is someone else's.
    bool created = false;
    try {
        m_log.addLog("DownloadAndPrintPDF");
        if (TrimBlanksAndControls(pdfUrl).empty()) {
            m_log.addLog("DownloadAndPrintPDF: PdfUrl is empty.");
            return false;
        }
        const int copyCount = ParsePrintCopies(copies);
        if (!m_backend->ready())
            return false;
        tempPath = platform::JoinPath(platform::TemporaryDirectory(),
                                      kTempPdfPrefix + platform::NewGuidText() + kTempPdfSuffix);
        m_log.addLog("TempPdfPath> " + tempPath);

        m_log.addLog("Downloading PDF: " + pdfUrl);
        m_log.addLog("Temporary PDF path: " + tempPath);

        PdfDownloadReply reply;
        {
            platform::ExclusiveFile file = platform::ExclusiveFile::create(tempPath);
            created = true;
            reply = DownloadToFile(pdfUrl, file);
            if (!file.close())
                throw AgentError("EWriteError", "Stream write error");
        }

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
            if (!EqualsIgnoringAsciiCase(reply.contentType, "application/pdf"))
                m_log.addLog("Warning: Server Content-Type is \"" + reply.contentType +
                             "\" (expected application/pdf).");
            // A proxy's notice or a login page answered 200 must never be printed as the invoice.
            if (StartsLikePdf(reply.head))
                result = notes ? m_backend->printNoted(tempPath, printerName, copyCount, *notes)
                               : m_backend->print(tempPath, printerName, copyCount);
            else
                m_log.addLog("PDF download failed: The reply is not a PDF file. It starts with \"" +
                             PrintableStart(reply.head) + "\".");
        }
    } catch (const AgentError &e) {
        result = false;
        logQuietly("DownloadAndPrintPDF exception: " + e.className() + ": " + e.what());
    } catch (const std::exception &e) {
        result = false;
        logQuietly("DownloadAndPrintPDF exception: " + platform::TypeName(e) + ": " + e.what());
    } catch (...) {
        result = false;
    }
    if (created && !tempPath.empty() && platform::PathExists(tempPath))
        m_pending.add(tempPath);
    return result;
}

} // namespace tulmo
