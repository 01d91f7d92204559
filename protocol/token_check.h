// The start-up question to the service: is this client's token accepted, and at which
// intervals should it poll.
#pragma once

#include "protocol/client_values.h"

#include <cstdint>
#include <stop_token>

namespace tulmo {

// NormalInterval and ErrorInterval: milliseconds, 0 until a token check is accepted.
struct PollIntervals {
    int64_t normal = 0;
    int64_t error = 0;
};

// True when the service accepted the token; then the intervals are taken from the reply.
// A failed request (no connection, time-out) throws, and so does a reply 429 or 5xx (the service
// is busy or failing: the token is neither accepted nor refused), as does a "result" that is a
// JSON number with a fraction or exponent.
[[nodiscard]] bool CheckClientToken(const ClientValues &client, PollIntervals &intervals);
// The same on a worker: once stop is requested, a request under way fails within about a second
// as a network error ("Request cancelled").
[[nodiscard]] bool CheckClientToken(const ClientValues &client, PollIntervals &intervals,
                                    std::stop_token stop);

// 429 and 5xx: the service can't answer now.
[[nodiscard]] bool IsTransientStatus(long status);

} // namespace tulmo
