// The last step of printing an invoice: a downloaded PDF onto a printer. The print tool beside the
// executable does it on every platform (print_tool_backend); on Linux, without that tool, CUPS
// does (cups_backend).
#pragma once

#include "platform/log_sink.h"

#include <memory>
#include <string>

namespace tulmo {

class PrintBackend {
public:
    virtual ~PrintBackend() = default;

    // Asked before anything is downloaded: false, with the reason logged, when this backend
    // cannot print at all.
    [[nodiscard]] virtual bool ready() = 0;

    // Prints the PDF on printerName (blank: the default printer) in the given number of copies,
    // fitted to the page, logging each step. Blocks until the print has ended or its time limit
    // has passed; true only when it printed. Touches no window, so it may run on any thread.
    [[nodiscard]] virtual bool print(const std::string &pdfPath, const std::string &printerName,
                                     int copies) = 0;
};

// The agent's backend: at each print, the print tool when it is in toolDirectory; otherwise CUPS
// where the agent is built with it (Linux), else the print tool, which then logs that it is missing.
[[nodiscard]] std::unique_ptr<PrintBackend> MakePrintBackend(LogSink &log, std::string toolDirectory);

} // namespace tulmo
