#include "platform/free_memory.h"

#include <windows.h>

namespace tulmo::platform {

void ReturnFreeMemory()
{
    // The C runtime allocates from the process heap; compacting it decommits its large free blocks.
    HeapCompact(GetProcessHeap(), 0);
}

} // namespace tulmo::platform
