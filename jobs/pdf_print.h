// Downloads one invoice PDF into a temporary file and prints it with the outside print tool on
// a named printer or the default one. Never raises: every failure is logged and returns false.
#pragma once

#include "jobs/pending_files.h"
#include "platform/log_sink.h"
#include "platform/paths.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tulmo {

// The print tool's file name, looked for in the tool directory.
inline constexpr const char *kPrintToolName = "SumatraPDF.exe";
// How long the print tool may run.
inline constexpr uint32_t kPrintToolTimeoutMs = 30000;
// Downloaded invoices are named prefix + GUID + suffix in the temporary folder.
inline constexpr const char *kTempPdfPrefix = "tulmo_print_";
inline constexpr const char *kTempPdfSuffix = ".pdf";
// How long a downloaded PDF is kept before it is deleted.
inline constexpr uint32_t kTempPdfLifeMs = 60000;

// The copies text, trimmed of blanks and control characters, as a signed 32-bit decimal;
// 1 when it is not one, and never below 1.
[[nodiscard]] int ParsePrintCopies(const std::string &copies);

// The print tool's arguments: for a printer name that is not blank
// -print-to <name> -print-settings <n>x,fit -silent -exit-when-done <path>, otherwise
// -print-to-default -print-settings <n>x,fit -silent -exit-when-done <path>.
[[nodiscard]] std::vector<std::string> BuildPrintArguments(const std::string &printerName, int copies,
                                                           const std::string &pdfPath);

class PdfPrinter {
public:
    explicit PdfPrinter(LogSink &log, std::string toolDirectory = platform::executableDirectory(),
                        uint32_t cleanupDelayMs = kTempPdfLifeMs);
    PdfPrinter(const PdfPrinter &) = delete;
    PdfPrinter &operator=(const PdfPrinter &) = delete;

    // Fetches pdfUrl and prints it with the given copies; true only when the print tool ran and
    // returned exit code 0.
    [[nodiscard]] bool DownloadAndPrintPDF(const std::string &pdfUrl, const std::string &printerName,
                                           const std::string &copies);

private:
    // The error line itself must not raise out of a routine that never raises.
    void logQuietly(const std::string &line) noexcept;

    LogSink &m_log;
    std::string m_toolDirectory;
    // Downloaded invoices until their time is up; the ones left are deleted when this goes.
    PendingFiles m_pending;
};

} // namespace tulmo
