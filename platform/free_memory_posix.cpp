#include "platform/free_memory.h"

#include <malloc.h>

namespace tulmo::platform {

void ReturnFreeMemory()
{
    // glibc gives memory back only from the top of its heap; this also releases the free pages
    // between blocks still in use.
    malloc_trim(0);
}

} // namespace tulmo::platform
