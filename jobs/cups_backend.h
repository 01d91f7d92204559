// Prints through CUPS (libcups): submits the PDF to a queue with its copies and fit-to-page
// scaling, then watches the job until CUPS reports it completed. A job that CUPS aborts or
// cancels fails with CUPS's reason; one not completed within the time limit is cancelled in
// CUPS, so it can never come out later on top of a retry. Built on Linux only.
#pragma once

#include "jobs/print_backend.h"
#include "jobs/print_tool_backend.h"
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

    // Whether CUPS can print is only known when a job is submitted.
    [[nodiscard]] bool ready() override { return true; }
    // Each call has its own connection to the scheduler, so calls may run on any thread.
    [[nodiscard]] bool print(const std::string &pdfPath, const std::string &printerName, int copies) override;

private:
    LogSink &m_log;
    std::string m_server;
    uint32_t m_timeoutMs;
};

} // namespace tulmo
