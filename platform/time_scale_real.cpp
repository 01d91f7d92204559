// Shipped builds: the real times, whatever the environment says.
#include "platform/time_scale.h"

namespace tulmo::platform {

uint32_t TimeScale()
{
    return 1;
}

} // namespace tulmo::platform
