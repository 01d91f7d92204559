#include "protocol/print_confirmation.h"

#include "protocol/agent_request.h"
#include "protocol/http_transport.h"
#include "protocol/json_value.h"

namespace tulmo {

bool PrintConfirmation::ReportPrintSuccess(int64_t jobId)
{
    const HttpResponse response =
        PostAgentRequest(m_client.apiBaseUrl, PrintConfirmationTemplate(m_client, jobId), m_client.clientToken);
    if (response.status != 200)
        return false;
    const auto reply = ParseJsonReply(response.text);
    if (!reply || !reply->isObject())
        return false;
    // Any result but 0 means accepted, negative ones included.
    if (JsonInt64(reply.get(), "result") == 0)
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
