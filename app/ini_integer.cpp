/*
 * Converts a typed config value to a 32-bit integer by hand. Digits are made ASCII first, then
 * leading spaces and one sign are skipped. What follows is read as either a hex prefix with hex
 * digits or plain decimal digits; any other character fails the whole parse.
 */
#include "app/ini_integer.h"

#include "app/ascii_digits.h"
#include "platform/text.h"

namespace tulmo {

std::optional<int32_t> ParseIniInteger(std::string_view typed)
{
    const std::string ascii = WithAsciiDigits(typed);
    const std::string_view text = ascii;
    size_t i = 0;
    // Only spaces are skipped, and only before the sign; a tab, or a blank after the digits, fails
    // the digit loops below.
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    if (rest.empty())
        return std::nullopt;

    size_t digitsAt = 0;
    bool hex = false;
    // $1F, x1F and 0x1F all give 31. A lone "0" stays decimal, since the 0x form needs two
    // characters.
    if (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X') {
        hex = true;
        digitsAt = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        hex = true;
        digitsAt = 2;
    }
    const std::string_view digits = rest.substr(digitsAt);
    if (digits.empty())
        return std::nullopt;

    if (hex) {
        uint64_t value = 0;
        for (char c : digits) {
            const int d = HexDigitValue(c);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + static_cast<uint64_t>(d);
            // Checked after each digit, so a long hex string fails before the 64-bit value could
            // overflow.
            if (value > 0xFFFFFFFFull)
                return std::nullopt;
        }
        // The 32 bits are a signed number ($FFFFFFFF is -1); a leading "-" negates it.
        const auto bits = static_cast<int32_t>(static_cast<uint32_t>(value));
        // Negation runs on unsigned bits to avoid overflow: -$FFFFFFFF gives 1, and -$80000000
        // wraps back to INT32_MIN.
        return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(bits)) : bits;
    }

    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // 2147483648 is let through so that -2147483648 parses; without a minus it fails the range
        // check below.
        if (value > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace tulmo
