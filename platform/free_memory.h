// Hands the heap's free pages back to the operating system.
#pragma once

namespace tulmo::platform {

void ReturnFreeMemory();

} // namespace tulmo::platform
