/*
 * Passes through GetTickCount, which wraps after about 49.7 days.
 */
#include "platform/tick_count.h"

#include <windows.h>

namespace tulmo::platform {

uint32_t TickCount()
{
    return GetTickCount();
}

} // namespace tulmo::platform
