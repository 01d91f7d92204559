/*
 * Divides waits by the test time scale, with a floor.
 */
#include "platform/time_scale.h"

#include <algorithm>

namespace tulmo::platform {

namespace {
constexpr uint32_t kShortestScaledMs = 200;
} // namespace

uint32_t ScaledMs(uint32_t ms)
{
    const uint32_t scale = TimeScale();
    if (scale <= 1)
        return ms;
    // Scale 10: 5000 gives 500, 1000 gives 200, 150 stays 150.
    return std::max(ms / scale, std::min(ms, kShortestScaledMs));
}

} // namespace tulmo::platform
