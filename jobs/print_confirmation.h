// Tells the service that a job has printed; when the service accepts, the job's row leaves the
// store and the log shows "success print <id>", whatever the logging setting.
#pragma once

#include "jobs/store/data_module.h"
#include "platform/log_sink.h"

#include <cstdint>
#include <functional>

namespace tulmo {

class PrintConfirmation {
public:
    // send: the setSuccessPrint request, true when the service accepted (it may throw).
    using SendFn = std::function<bool(int64_t jobId)>;

    PrintConfirmation(TDataModule1 &store, LogSink &log, SendFn send)
        : m_store(store), m_log(log), m_send(std::move(send))
    {
    }
    PrintConfirmation(const PrintConfirmation &) = delete;
    PrintConfirmation &operator=(const PrintConfirmation &) = delete;

    // True when the service accepted. A failed request or a store error throws.
    bool ReportPrintSuccess(int64_t jobId);
    // What an accepted confirmation changes: the row and its print records go, the confirmation
    // is remembered for listings that lag (at: wall clock ms; forgetBefore: older ones go), and
    // the line shows. A store error throws and leaves all of it.
    void accepted(int64_t jobId, int64_t atMs, int64_t forgetBeforeMs);

private:
    TDataModule1 &m_store;
    LogSink &m_log;
    SendFn m_send;
};

} // namespace tulmo
