// Tells the service that a job has printed; when the service accepts, the job's row leaves the
// store and the log shows "success print <id>", whatever the logging setting.
#pragma once

#include "jobs/store/data_module.h"
#include "platform/log_sink.h"
#include "protocol/client_values.h"

#include <cstdint>

namespace tulmo {

class PrintConfirmation {
public:
    PrintConfirmation(const ClientValues &client, TDataModule1 &store, LogSink &log)
        : m_client(client), m_store(store), m_log(log)
    {
    }
    virtual ~PrintConfirmation() = default;

    // True when the service accepted. A failed request or a store error throws.
    virtual bool ReportPrintSuccess(int64_t jobId);

private:
    const ClientValues &m_client;
    TDataModule1 &m_store;
    LogSink &m_log;
};

} // namespace tulmo
