// The seam between a job's steps and the paper: an invoice fetched from its address and printed.
// Called on the step runner's worker, never on the main thread.
#pragma once

#include <string>

namespace tulmo {

class InvoicePrinter {
public:
    virtual ~InvoicePrinter() = default;
    // True when the invoice printed; a failure is logged and gives false.
    [[nodiscard]] virtual bool DownloadAndPrintPDF(const std::string &pdfUrl, const std::string &printerName,
                                                   const std::string &copies) = 0;
};

} // namespace tulmo
