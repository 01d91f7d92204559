#include "protocol/agent_request.h"

#include "protocol/http_transport.h"

namespace tulmo {

std::string ClientFieldsTemplate(const ClientValues &client)
{
    return "pass=" + UrlEncodeValue(client.agentPass) + "&token=" + UrlEncodeValue(client.clientToken) +
           "&tulmoId=" + UrlEncodeValue(std::to_string(client.tulmoId)) +
           "&pcId=" + UrlEncodeValue(std::to_string(client.pcNumber));
}

std::string TokenCheckTemplate(const ClientValues &client)
{
    return "cmd=chkAuth&" + ClientFieldsTemplate(client);
}

std::string PollTemplate(const ClientValues &client) { return ClientFieldsTemplate(client); }

std::string PrintConfirmationTemplate(const ClientValues &client, int64_t jobId)
{
    // The letters "id" are a fixed part: for job 345 the service reads jobId=id345.
    return "cmd=setSuccessPrint&" + ClientFieldsTemplate(client) + "&jobId=id" +
           UrlEncodeValue(std::to_string(jobId));
}

} // namespace tulmo
