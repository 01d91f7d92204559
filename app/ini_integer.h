// How an integer setting of config.ini is read: blanks, an optional sign, then decimal digits
// within 32 bits or a hexadecimal prefix ($, x, X, 0x, 0X) and up to 32 bits of hex digits read
// as a signed number; nothing may follow. Anything else gives the key's default. Persian and
// Arabic-Indic digits count as the ASCII digits they stand for.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tulmo {

std::optional<int32_t> ParseIniInteger(std::string_view typed);

} // namespace tulmo
