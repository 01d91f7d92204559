#include "token/single_byte.h"

#include <cstdint>

namespace tulmo {

namespace {

constexpr char kDefaultChar = '?';

bool IsContinuation(std::uint8_t b)
{
    return (b & 0xC0u) == 0x80u;
}

// Length of the well-formed UTF-8 sequence at the start of s, or 0 if there is none.
std::size_t SequenceLength(std::string_view s)
{
    // s must not be empty; the caller passes a suffix that starts at a byte of 0x80 or above.
    const auto b0 = static_cast<std::uint8_t>(s[0]);
    std::size_t len = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    // C0, C1 and F5 to FF never start a sequence. The second-byte bounds set here exclude overlong
    // forms, surrogates and code points above U+10FFFF, so the later bytes need only the
    // continuation check.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0)
            lo = 0xA0; // overlong
        if (b0 == 0xED)
            hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0)
            lo = 0x90; // overlong
        if (b0 == 0xF4)
            hi = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (s.size() < len)
        return 0;
    const auto b1 = static_cast<std::uint8_t>(s[1]);
    if (b1 < lo || b1 > hi)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (!IsContinuation(static_cast<std::uint8_t>(s[k])))
            return 0;
    return len;
}

} // namespace

std::string ToSingleByte(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (static_cast<std::uint8_t>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        const std::size_t len = SequenceLength(utf8.substr(i));
        i += len == 0 ? 1 : len;
        out += kDefaultChar;
    }
    return out;
}

} // namespace tulmo
