// Prints through CUPS (libcups): the agent's CUPS print logic (cups_printing) on the real
// scheduler and clock. Built on Linux only.
#pragma once

#include "jobs/cups_printing.h"
#include "jobs/cups_scheduler_cups.h"
#include "jobs/print_backend.h"
#include "jobs/print_tool_backend.h"
#include "jobs/steady_spool_clock.h"
#include "platform/time_scale.h"

#include <cstdint>
#include <string>

namespace tulmo {

class CupsBackend final : public PrintBackend {
public:
    // server: a CUPS server name or the path of its socket; empty for CUPS's own choice
    // (CUPS_SERVER, client.conf, else the local scheduler).
    explicit CupsBackend(LogSink &log, std::string server = {},
                         uint32_t timeoutMs = platform::ScaledMs(kPrintToolTimeoutMs));
    // m_printing holds references to the members beside it.
    CupsBackend(const CupsBackend &) = delete;
    CupsBackend &operator=(const CupsBackend &) = delete;

    [[nodiscard]] bool ready() override { return m_printing.ready(); }
    // Each call has its own connection to the scheduler, so calls may run on any thread.
    [[nodiscard]] bool print(const std::string &pdfPath, const std::string &printerName, int copies) override;
    [[nodiscard]] RoutePrint printNoted(const std::string &pdfPath, const std::string &printerName, int copies,
                                        SpoolNotes &notes) override;
    [[nodiscard]] EarlierPrint settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes) override;

private:
    LibCupsScheduler m_scheduler;
    SteadySpoolClock m_clock;
    CupsPrinting m_printing;
};

} // namespace tulmo
