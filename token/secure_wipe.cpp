#include "token/secure_wipe.h"

namespace tulmo {

void WipeBytes(void *data, std::size_t size, std::uint8_t fill) noexcept
{
    // Stores through a volatile pointer count as observable, so a buffer that dies right after
    // still gets overwritten.
    volatile std::uint8_t *bytes = static_cast<volatile std::uint8_t *>(data);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = fill;
}

} // namespace tulmo
