#include "protocol/token_check.h"

#include "platform/agent_error.h"
#include "protocol/agent_request.h"
#include "protocol/json_value.h"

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

bool CheckClientToken(const ClientValues &client, PollIntervals &intervals)
{
    const auto reply = PostForObjectReply(client, TokenCheckTemplate(client));
    if (!reply || JsonInt64(reply.get(), "result") == 0)
        return false;
    intervals.normal = readInterval(reply.get(), "normalInterval", 60000);
    intervals.error = readInterval(reply.get(), "errorInterval", 5000);
    return true;
}

} // namespace tulmo
