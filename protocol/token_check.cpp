#include "protocol/token_check.h"

#include "platform/agent_error.h"
#include "protocol/agent_request.h"
#include "protocol/http_transport.h"
#include "protocol/json_value.h"
#include "protocol/transport_timeouts.h"

namespace tulmo {

namespace {

int64_t readInterval(const JsonValue *reply, const char *name, int64_t whenUnreadable)
{
    try {
        return JsonInt64(reply, name);
    } catch (const AgentError &) {
        return whenUnreadable;
    }
}

} // namespace

bool IsTransientStatus(long status)
{
    return status == 429 || (status >= 500 && status <= 599);
}

bool CheckClientToken(const ClientValues &client, PollIntervals &intervals)
{
    return CheckClientToken(client, intervals, std::stop_token());
}

bool CheckClientToken(const ClientValues &client, PollIntervals &intervals, std::stop_token stop)
{
    const HttpResponse response = PostAgentRequest(client.apiBaseUrl, TokenCheckTemplate(client),
                                                   client.clientToken, TransportTimeouts{}, std::move(stop));
    // A busy or failing service says nothing about the token: the check is asked again later,
    // as after a lost connection, instead of ending the agent for a moment's outage.
    if (IsTransientStatus(response.status))
        throw AgentError("EServiceUnavailable",
                         "The service could not answer the token check now (HTTP status " +
                             std::to_string(response.status) + ")");
    if (response.status != 200)
        return false;
    const auto reply = ParseJsonReply(response.text);
    if (!reply || !reply->isObject() || JsonInt64(reply.get(), "result") == 0)
        return false;
    intervals.normal = readInterval(reply.get(), "normalInterval", 60000);
    intervals.error = readInterval(reply.get(), "errorInterval", 5000);
    return true;
}

} // namespace tulmo
