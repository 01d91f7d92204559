#include "jobs/pdf_print.h"

#include "jobs/pdf_download.h"
#include "jobs/process_runner.h"
#include "platform/agent_error.h"
#include "platform/temp_file.h"
#include "platform/text.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <typeinfo>

namespace tulmo {

namespace {

std::string typeName(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

} // namespace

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

std::vector<std::string> BuildPrintArguments(const std::string &printerName, int copies,
                                             const std::string &pdfPath)
{
    const std::string settings = std::to_string(copies) + "x,fit";
    if (!TrimBlanksAndControls(printerName).empty())
        return {"-print-to", printerName, "-print-settings", settings, "-silent", "-exit-when-done", pdfPath};
    return {"-print-to-default", "-print-settings", settings, "-silent", "-exit-when-done", pdfPath};
}

void PdfPrinter::logQuietly(const std::string &line) noexcept
{
    try {
        m_log.addLog(line);
    } catch (...) {
    }
}

PdfPrinter::PdfPrinter(LogSink &log, std::string toolDirectory, uint32_t cleanupDelayMs)
    : m_log(log), m_toolDirectory(std::move(toolDirectory)), m_pending(cleanupDelayMs)
{
}

bool PdfPrinter::DownloadAndPrintPDF(const std::string &pdfUrl, const std::string &printerName,
                                     const std::string &copies)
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
        const std::string toolPath = platform::joinPath(m_toolDirectory, kPrintToolName);
        if (!platform::pathExists(toolPath)) {
            m_log.addLog(std::string(kPrintToolName) + " not found: " + toolPath);
            return false;
        }
        tempPath = platform::joinPath(platform::temporaryDirectory(),
                                      kTempPdfPrefix + platform::newGuidText() + kTempPdfSuffix);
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
        } else if (!platform::pathExists(tempPath)) {
            m_log.addLog("PDF download failed: Temporary file was not created.");
        } else if (const int64_t size = platform::fileSize(tempPath); size <= 0) {
            m_log.addLog("PDF download failed: Downloaded file is empty.");
        } else {
            m_log.addLog("PDF downloaded successfully. Size=" + std::to_string(size) + " bytes");
            if (!EqualsIgnoringAsciiCase(reply.contentType, "application/pdf"))
                m_log.addLog("Warning: Server Content-Type is \"" + reply.contentType +
                             "\" (expected application/pdf).");

            const std::vector<std::string> arguments = BuildPrintArguments(printerName, copyCount, tempPath);
            m_log.addLog("Starting SumatraPDF silent print...");
            if (TrimBlanksAndControls(printerName).empty())
                m_log.addLog("Printer: [Windows Default Printer]");
            else
                m_log.addLog("Printer: " + printerName);

            uint32_t exitCode = 0xFFFFFFFFu;
            result = RunProcessAndWait(m_log, toolPath, arguments, kPrintToolTimeoutMs, exitCode);
            if (result)
                m_log.addLog("Print command submitted to Windows Print Spooler successfully. ExitCode=" +
                             std::to_string(exitCode));
            else
                m_log.addLog("Print command failed. ExitCode=" + std::to_string(exitCode));
        }
    } catch (const AgentError &e) {
        result = false;
        logQuietly("DownloadAndPrintPDF exception: " + e.className() + ": " + e.what());
    } catch (const std::exception &e) {
        result = false;
        logQuietly("DownloadAndPrintPDF exception: " + typeName(e) + ": " + e.what());
    } catch (...) {
        result = false;
    }
    if (created && !tempPath.empty() && platform::pathExists(tempPath))
        m_pending.add(tempPath);
    return result;
}

} // namespace tulmo
