/*
 * Confirms a printed job with the service. Only once the service accepts does it delete that job's
 * row through the store's shared statement and log the success.
 */
#include "protocol/print_confirmation.h"

#include "protocol/agent_request.h"
#include "protocol/json_value.h"

namespace tulmo {

bool PrintConfirmation::ReportPrintSuccess(int64_t jobId)
{
    const auto reply = PostForObjectReply(m_client, PrintConfirmationTemplate(m_client, jobId));
    // Any result but 0 means accepted, negative ones included.
    if (!reply || JsonInt64(reply.get(), "result") == 0)
        return false;

    Statement &query = m_store.UniQuery2;
    // The statement belongs to the store, so any earlier query on it is closed before new SQL is
    // set.
    query.close();
    query.setSql("delete from jobs where id=:id");
    query.bindInt64("id", jobId);
    query.execute();

    m_log.appendDirect("success print " + std::to_string(jobId));
    return true;
}

} // namespace tulmo
