/*
 * Forwards CupsBackend's print calls to CupsPrinting, run on the libcups scheduler and steady
 * clock the backend owns.
 */
#include "jobs/cups_backend.h"

namespace tulmo {

// m_scheduler and m_clock are declared before m_printing, so both exist when it takes references
// to them.
CupsBackend::CupsBackend(LogSink &log, std::string server, uint32_t timeoutMs)
    : m_scheduler(std::move(server)), m_printing(log, m_scheduler, m_clock, timeoutMs)
{
}

bool CupsBackend::print(const std::string &pdfPath, const std::string &printerName, int copies)
{
    return m_printing.print(pdfPath, printerName, copies);
}

RoutePrint CupsBackend::printNoted(const std::string &pdfPath, const std::string &printerName, int copies,
                                   SpoolNotes &notes)
{
    return m_printing.printNoted(pdfPath, printerName, copies, notes);
}

EarlierPrint CupsBackend::settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes)
{
    return m_printing.settleEarlier(earlier, notes);
}

} // namespace tulmo
