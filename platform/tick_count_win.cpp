#include "platform/tick_count.h"

#include <windows.h>

namespace tulmo::platform {

uint32_t tickCount()
{
    return GetTickCount();
}

} // namespace tulmo::platform
