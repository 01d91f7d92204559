// Prints one job: builds its invoice token once, prints the invoice on every routed printer that
// has not printed it yet (or once on the default printer), records each printer the moment it
// printed, and once every routed printer has, marks the job printed and confirms it.
#pragma once

#include "jobs/job_gate.h"
#include "jobs/store/data_module.h"
#include "platform/log_sink.h"
#include "protocol/client_values.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tulmo {

class PrintDispatch {
public:
    // DownloadAndPrintPDF(address, printer name, copies text).
    using PrintFn = std::function<bool(const std::string &, const std::string &, const std::string &)>;
    // PumpDelay(ms): waits that long while processing events; 0 processes pending events once.
    using PumpFn = std::function<void(double)>;
    // ReportPrintSuccess(job id): true when the service accepted.
    using ConfirmFn = std::function<bool(int64_t)>;

    PrintDispatch(const ClientValues &client, TDataModule1 &store, JobGate &gate, LogSink &log, PrintFn print,
                  PumpFn pump, ConfirmFn confirm);
    PrintDispatch(const PrintDispatch &) = delete;
    PrintDispatch &operator=(const PrintDispatch &) = delete;

    // True when the job printed on every routed printer (and was then marked and confirmed).
    bool GoToPrint(int64_t id, int64_t finId, int64_t factorId);

    static constexpr double kPauseBetweenPrintersMs = 2000;

private:
    bool printOnRoutes(int64_t id, const std::string &address);
    bool printOn(int64_t id, const std::string &key, const std::string &address, const std::string &printer,
                 const std::string &copies);

    const ClientValues &m_client;
    TDataModule1 &m_store;
    JobGate &m_gate;
    LogSink &m_log;
    PrintFn m_print;
    PumpFn m_pump;
    ConfirmFn m_confirm;
};

} // namespace tulmo
