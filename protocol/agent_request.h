// Body templates of the three service requests. Every variable value passes through
// UrlEncodeValue here; PostAgentRequest applies the second pass.
#pragma once

#include "protocol/client_values.h"
#include "protocol/json_value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tulmo {

// "pass=…&token=…&tulmoId=…&pcId=…": the fields every request carries, in order.
std::string ClientFieldsTemplate(const ClientValues &client);

std::string TokenCheckTemplate(const ClientValues &client);
std::string PollTemplate(const ClientValues &client);
std::string PrintConfirmationTemplate(const ClientValues &client, int64_t jobId);

// Sends a template to the service and returns its reply when that is status 200 and a JSON
// object; nullptr for any other reply. A failed request throws.
std::unique_ptr<JsonValue> PostForObjectReply(const ClientValues &client, const std::string &bodyTemplate);

} // namespace tulmo
