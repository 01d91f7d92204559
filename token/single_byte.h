// The single-byte form of a text that the cipher works on: ASCII passes unchanged, every other
// character becomes "?", as a code page without that character would give it.
#pragma once

#include <string>
#include <string_view>

namespace tulmo {

// utf8 is UTF-8; a byte that starts no valid sequence also counts as one character.
[[nodiscard]] std::string ToSingleByte(std::string_view utf8);

} // namespace tulmo
