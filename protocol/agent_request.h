// Body templates of the three service requests. Every variable value passes through
// UrlEncodeValue here; PostAgentRequest applies the second pass.
#pragma once

#include "protocol/client_values.h"

#include <cstdint>
#include <string>

namespace tulmo {

// "pass=…&token=…&tulmoId=…&pcId=…": the fields every request carries, in order.
std::string ClientFieldsTemplate(const ClientValues &client);

std::string TokenCheckTemplate(const ClientValues &client);
std::string PollTemplate(const ClientValues &client);
std::string PrintConfirmationTemplate(const ClientValues &client, int64_t jobId);

} // namespace tulmo
