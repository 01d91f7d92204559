// Overwrites key material when it is given up, in a way the optimiser may not drop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tulmo {

void WipeBytes(void *data, std::size_t size, std::uint8_t fill) noexcept;

} // namespace tulmo
