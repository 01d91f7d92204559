/*
 * Sends the same confirmation as PrintConfirmation but touches no store or log, and returns only
 * whether the service accepted it.
 */
#include "protocol/print_confirmation_request.h"

#include "protocol/agent_request.h"
#include "protocol/json_value.h"

namespace tulmo {

bool SendPrintConfirmation(const ClientValues &client, int64_t jobId)
{
    const auto reply = PostForObjectReply(client, PrintConfirmationTemplate(client, jobId));
    return reply && JsonInt64(reply.get(), "result") != 0;
}

} // namespace tulmo
