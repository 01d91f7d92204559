// Hexadecimal form of a text's bytes, the outer encoding of the invoice token.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tulmo {

// Each byte b of the UTF-8 text becomes b + offset (signed 32-bit, wrapping) in upper-case
// hexadecimal with at least two digits; a negative value shows as its eight-digit 32-bit pattern.
[[nodiscard]] std::string TextToHex(std::string_view text, std::int32_t offset);

// Inverse of TextToHex with offset 0: pairs of hexadecimal digits (either case) to bytes.
// Throws AgentError (EConvertError) on an odd length or a character that is not a digit.
[[nodiscard]] std::string HexToText(std::string_view hex);

} // namespace tulmo
