// The start-up question to the service: is this client's token accepted, and at which
// intervals should it poll.
#pragma once

#include "protocol/client_values.h"

#include <cstdint>

namespace tulmo {

// NormalInterval and ErrorInterval: milliseconds, 0 until a token check is accepted.
struct PollIntervals {
    int64_t normal = 0;
    int64_t error = 0;
};

// True when the service accepted the token; then the intervals are taken from the reply.
// A failed request (no connection, time-out) throws, as does a "result" that is a JSON number
// with a fraction or exponent.
[[nodiscard]] bool CheckClientToken(const ClientValues &client, PollIntervals &intervals);

} // namespace tulmo
