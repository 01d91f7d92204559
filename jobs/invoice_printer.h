// The seam between a job's steps and the paper: an invoice fetched from its address and printed.
// Called on the step runner's worker, never on the main thread.
#pragma once

#include "jobs/print_backend.h"

#include <optional>
#include <string>

namespace tulmo {

// One attempt at a route: what became of its print, and whether anything went to the printer
// now (false: only an earlier print was asked about, which costs the others no pause).
struct RouteAttempt {
    RoutePrint result = RoutePrint::Failed;
    bool sent = true;
    // Printed again, or taken as printed, because the print system lost track of an earlier print.
    bool uncertain = false;
    bool operator==(const RouteAttempt &) const = default;
};

class InvoicePrinter {
public:
    virtual ~InvoicePrinter() = default;
    // True when the invoice printed; a failure is logged and gives false.
    [[nodiscard]] virtual bool DownloadAndPrintPDF(const std::string &pdfUrl, const std::string &printerName,
                                                   const std::string &copies) = 0;

    // One route's print of a job. earlier: the print an earlier run left in the print system on
    // this route, asked about first, so a print that came out is not printed again and one that
    // still may is waited for; only one that will not is printed anew. notes: told of the print
    // the print system accepts now.
    [[nodiscard]] virtual RouteAttempt printRoute(const std::string &pdfUrl, const std::string &printerName,
                                                  const std::string &copies,
                                                  const std::optional<SpooledPrint> &earlier, SpoolNotes &notes)
    {
        (void)earlier;
        (void)notes;
        return {DownloadAndPrintPDF(pdfUrl, printerName, copies) ? RoutePrint::Printed : RoutePrint::Failed, true};
    }
};

} // namespace tulmo
