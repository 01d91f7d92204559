/*
 * Builds the body templates of three service requests from shared client fields, and sends one,
 * keeping the reply only when it is a JSON object.
 */
#include "protocol/agent_request.h"

#include "protocol/http_transport.h"

namespace tulmo {

// Numbers become decimal text first, then are encoded like the strings.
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

// The poll alone carries no cmd field, only the client fields.
std::string PollTemplate(const ClientValues &client)
{
    return ClientFieldsTemplate(client);
}

// A non-200 status, unparsable text and a non-object root all give nullptr.
std::unique_ptr<JsonValue> PostForObjectReply(const ClientValues &client, const std::string &bodyTemplate)
{
    const HttpResponse response = PostAgentRequest(client.apiBaseUrl, bodyTemplate, client.clientToken);
    if (response.status != 200)
        return nullptr;
    auto reply = ParseJsonReply(response.text);
    if (!reply || !reply->isObject())
        return nullptr;
    return reply;
}

std::string PrintConfirmationTemplate(const ClientValues &client, int64_t jobId)
{
    // The letters "id" are a fixed part: for job 345 the service reads jobId=id345.
    return "cmd=setSuccessPrint&" + ClientFieldsTemplate(client) + "&jobId=id" +
           UrlEncodeValue(std::to_string(jobId));
}

} // namespace tulmo
