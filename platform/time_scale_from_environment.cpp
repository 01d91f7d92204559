// Test builds only (TULMO_TEST_TIME_SCALE): the divisor comes from TULMO_TIME_SCALE, read once.
#include "platform/time_scale.h"

#include <cstdlib>

namespace tulmo::platform {

namespace {

uint32_t ReadTimeScale()
{
    const char *value = std::getenv("TULMO_TIME_SCALE");
    if (value == nullptr || *value == '\0')
        return 1;
    char *end = nullptr;
    const unsigned long scale = std::strtoul(value, &end, 10);
    if (*end != '\0' || scale < 1 || scale > 1000)
        return 1;
    return static_cast<uint32_t>(scale);
}

} // namespace

uint32_t TimeScale()
{
    static const uint32_t scale = ReadTimeScale();
    return scale;
}

} // namespace tulmo::platform
