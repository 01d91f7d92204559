#include "token/text_to_hex.h"

#include "platform/agent_error.h"
#include "platform/text.h"
#include "token/token_errors.h"

#include <cstdio>

namespace tulmo {

std::string TextToHex(std::string_view text, std::int32_t offset)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char ch : text) {
        // Unsigned arithmetic gives the wrap-around of a 32-bit signed sum without its undefined
        // overflow, and prints a negative sum as its two's-complement pattern.
        const std::uint32_t value = std::uint32_t(static_cast<unsigned char>(ch)) + std::uint32_t(offset);
        char digits[9];
        std::snprintf(digits, sizeof(digits), "%02X", static_cast<unsigned int>(value));
        out += digits;
    }
    return out;
}

std::string HexToText(std::string_view hex)
{
    if (hex.size() % 2 != 0)
        throw AgentError(kConvertErrorClass, "Invalid hexadecimal text");
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigitValue(hex[i]);
        const int lo = HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0)
            throw AgentError(kConvertErrorClass, "Invalid hexadecimal text");
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

} // namespace tulmo
