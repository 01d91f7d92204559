// The time limits of a service request. The agent always uses the defaults (divided in a test
// build with a time scale, platform/time_scale.h); tests pass shorter ones so that a time-out can
// be shown without waiting twenty seconds.
#pragma once

#include "platform/time_scale.h"
#include "protocol/http_transport.h"

#include <stop_token>

namespace tulmo {

struct TransportTimeouts {
    long connectMs = platform::ScaledMs(10000);
    long replyMs = platform::ScaledMs(20000);
};

// stop: a request under way ends within about a second once stop is requested, failing as a
// network error ("Request cancelled").
[[nodiscard]] HttpResponse PostAgentRequest(const std::string &url, std::string_view bodyTemplate,
                                            const std::string &clientToken, const TransportTimeouts &timeouts,
                                            std::stop_token stop = {});

} // namespace tulmo
