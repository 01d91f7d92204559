// The seam between a job's steps and the paper: an invoice fetched from its address and printed.
// Called on the step runner's worker, never on the main thread.
#pragma once

#include "jobs/print_backend.h"

#include <optional>
#include <string>

namespace tulmo {

class InvoicePrinter {
public:
    virtual ~InvoicePrinter() = default;
    // True when the invoice printed; a failure is logged and gives false.
    [[nodiscard]] virtual bool DownloadAndPrintPDF(const std::string &pdfUrl, const std::string &printerName,
                                                   const std::string &copies) = 0;

    // One route's print of a job. earlier: the print an earlier run left in the print system on
    // this route, asked about first, so a print that came out is not printed again and one that
    // still may is waited for; only one that will not is printed anew. notes: told of the print
    // the print system accepts now. True when the route has printed.
    [[nodiscard]] virtual bool printRoute(const std::string &pdfUrl, const std::string &printerName,
                                          const std::string &copies,
                                          const std::optional<SpooledPrint> &earlier, SpoolNotes &notes)
    {
        (void)earlier;
        (void)notes;
        return DownloadAndPrintPDF(pdfUrl, printerName, copies);
    }
};

} // namespace tulmo
