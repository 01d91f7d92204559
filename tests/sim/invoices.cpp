/*
 * Implements the invoice printer over the simulated cloud and a print backend. printAnew resolves
 * the URL to a cloud job and spends download time, then either fails on a down page or prints a
 * uniquely named file. printRoute hands the earlier-print decision to PrintRouteThrough, with
 * printAnew as the fresh path.
 */
#include "tests/sim/invoices.h"

#include "jobs/pdf_print.h"

#include <stdexcept>

namespace tulmo::sim {

namespace {
constexpr const char *kFilePrefix = "/sim/tmp/tulmo_print_";
}

int64_t SimInvoices::JobOfFile(const std::string &path)
{
    // tulmo_print_<job>_<n>.pdf
    const size_t start = path.find(kFilePrefix);
    // Only paths that start with the prefix belong to this printer.
    if (start != 0)
        throw std::logic_error("not an invoice of the simulation: " + path);
    // stoll stops at the underscore after the job id: "/sim/tmp/tulmo_print_5001_3.pdf" gives
    // 5001.
    return std::stoll(path.substr(std::string(kFilePrefix).size()));
}

bool SimInvoices::DownloadAndPrintPDF(const std::string &pdfUrl, const std::string &printerName,
                                      const std::string &copies)
{
    // True only for Printed; any other outcome is false.
    return printAnew(pdfUrl, printerName, copies, nullptr) == RoutePrint::Printed;
}

RouteAttempt SimInvoices::printRoute(const std::string &pdfUrl, const std::string &printerName,
                                     const std::string &copies, const std::optional<SpooledPrint> &earlier,
                                     SpoolNotes &notes)
{
    return PrintRouteThrough(m_backend, m_log, earlier, notes, [&](SpoolNotes &routeNotes) {
        return printAnew(pdfUrl, printerName, copies, &routeNotes);
    });
}

RoutePrint SimInvoices::printAnew(const std::string &pdfUrl, const std::string &printerName,
                            const std::string &copies, SpoolNotes *notes)
{
    const CloudJob *job = m_cloud.jobOfInvoice(pdfUrl);
    if (!job)
        throw std::logic_error("the agent asked for an invoice the cloud never named: " + pdfUrl);
    const int64_t id = job->id;
    m_scheduler.sleep(m_scheduler.uniform(20, 600));
    // A down page fails before the backend is reached, so nothing is printed.
    if (m_pageDown) {
        m_history.add("print page: invoice of job " + std::to_string(id) + " answered 502");
        m_log.addLog("PDF download failed. HTTP Status=502, StatusText=Bad Gateway");
        return RoutePrint::Failed;
    }
    // The counter gives each attempt its own file, so reprints of one job never share a path.
    const std::string path = kFilePrefix + std::to_string(id) + "_" + std::to_string(++m_files) + ".pdf";
    const int copyCount = ParsePrintCopies(copies);
    if (notes)
        return m_backend.printNoted(path, printerName, copyCount, *notes);
    return m_backend.print(path, printerName, copyCount) ? RoutePrint::Printed : RoutePrint::Failed;
}

} // namespace tulmo::sim
