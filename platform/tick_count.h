// Milliseconds since the system started, as an unsigned 32-bit value that wraps around.
#pragma once

#include <cstdint>

namespace tulmo::platform {

uint32_t TickCount();

} // namespace tulmo::platform
