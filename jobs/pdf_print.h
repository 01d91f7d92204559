// Downloads one invoice PDF into a temporary file and prints it through a print backend (the
// print tool, or CUPS) on a named printer or the default one. Never raises: every failure is
// logged and returns false.
#pragma once

#include "jobs/invoice_printer.h"

#include "jobs/pending_files.h"
#include "jobs/print_backend.h"
#include "jobs/print_tool_backend.h"
#include "platform/log_sink.h"
#include "platform/paths.h"
#include "platform/time_scale.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tulmo {

// Downloaded invoices are named prefix + GUID + suffix in the temporary folder.
inline constexpr const char *kTempPdfPrefix = "tulmo_print_";
inline constexpr const char *kTempPdfSuffix = ".pdf";
// How long a downloaded PDF is kept before it is deleted.
inline constexpr uint32_t kTempPdfLifeMs = 60000;

// The copies text, trimmed of blanks and control characters, as a signed 32-bit decimal;
// 1 when it is not one, and never below 1.
[[nodiscard]] int ParsePrintCopies(const std::string &copies);

// One route's print through backend: the print an earlier run or listing left in the print
// system is asked about first; printAnew (download and print, telling the notes it is given) runs
// only when there is none or the backend says to print again, and at most once for a route whose
// earlier print the print system lost track of. Never raises: an error asking about the earlier
// print is logged and gives Failed.
[[nodiscard]] RouteAttempt PrintRouteThrough(PrintBackend &backend, LogSink &log,
                                             const std::optional<SpooledPrint> &earlier, SpoolNotes &notes,
                                             const std::function<RoutePrint(SpoolNotes &)> &printAnew);

class PdfPrinter final : public InvoicePrinter {
public:
    // Prints with the print tool of toolDirectory only.
    explicit PdfPrinter(LogSink &log, std::string toolDirectory = platform::ExecutableDirectory(),
                        uint32_t cleanupDelayMs = platform::ScaledMs(kTempPdfLifeMs));
    PdfPrinter(LogSink &log, std::unique_ptr<PrintBackend> backend,
               uint32_t cleanupDelayMs = platform::ScaledMs(kTempPdfLifeMs));
    PdfPrinter(const PdfPrinter &) = delete;
    PdfPrinter &operator=(const PdfPrinter &) = delete;

    // Fetches pdfUrl and prints it with the given copies; true only when the backend printed it
    // (the print tool ran and returned exit code 0, or CUPS completed the job).
    [[nodiscard]] bool DownloadAndPrintPDF(const std::string &pdfUrl, const std::string &printerName,
                                           const std::string &copies) override;
    // Asks the backend about the earlier print first; downloads and prints only when it says to
    // print again (or there is none).
    [[nodiscard]] RouteAttempt printRoute(const std::string &pdfUrl, const std::string &printerName,
                                          const std::string &copies, const std::optional<SpooledPrint> &earlier,
                                          SpoolNotes &notes) override;

private:
    RoutePrint downloadAndPrint(const std::string &pdfUrl, const std::string &printerName,
                          const std::string &copies, SpoolNotes *notes);
    // The error line itself must not raise out of a routine that never raises.
    void logQuietly(const std::string &line) noexcept;

    LogSink &m_log;
    std::unique_ptr<PrintBackend> m_backend;
    // Downloaded invoices until their time is up; the ones left are deleted when this goes.
    PendingFiles m_pending;
};

} // namespace tulmo
