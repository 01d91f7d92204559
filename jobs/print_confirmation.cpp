#include "jobs/print_confirmation.h"

namespace tulmo {

bool PrintConfirmation::ReportPrintSuccess(int64_t jobId)
{
    if (!m_send(jobId))
        return false;

    Statement &query = m_store.UniQuery2;
    query.close();
    query.setSql("delete from jobs where id=:id");
    query.bindInt64("id", jobId);
    query.execute();

    m_log.appendDirect("success print " + std::to_string(jobId));
    return true;
}

} // namespace tulmo
