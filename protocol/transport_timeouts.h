// The time limits of a service request. The agent always uses the defaults; tests pass shorter
// ones so that a time-out can be shown without waiting twenty seconds.
#pragma once

#include "protocol/http_transport.h"

namespace tulmo {

struct TransportTimeouts {
    long connectMs = 10000;
    long replyMs = 20000;
};

[[nodiscard]] HttpResponse PostAgentRequest(const std::string &url, std::string_view bodyTemplate,
                                            const std::string &clientToken,
                                            const TransportTimeouts &timeouts);

} // namespace tulmo
