/*
 * Converts bytes to and from standard Base64 text. The encoder packs each three bytes into a
 * 24-bit group and writes four 6-bit digits, padding a short tail with "=". The decoder accepts
 * only that exact shape: it feeds digits into a bit accumulator and emits a byte whenever eight
 * bits are ready. Both raise their errors as EConvertError through one helper.
 */
#include "token/base64.h"

#include "platform/agent_error.h"
#include "token/token_errors.h"

#include <cstdint>

namespace tulmo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a Base64 character, or -1 for any other character.
int DigitValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

[[noreturn]] void BadBase64()
{
    throw AgentError(kConvertErrorClass, "Invalid Base64 text");
}

} // namespace

std::string Base64Encode(std::string_view bytes)
{
    std::string out;
    // Room for one group of four per started group of three; for example, 4 bytes need 8
    // characters.
    out.reserve(4 * ((bytes.size() + 2) / 3));
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += kAlphabet[(group >> 6) & 63];
        out += kAlphabet[group & 63];
    }
    // rest is 0, 1 or 2 here. Example: "Ma" (0x4D, 0x61) gives group 0x4D6100, digits 19, 22 and
    // 4, and so "TWE=".
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (rest == 2)
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[group >> 18];
        out += kAlphabet[(group >> 12) & 63];
        out += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string Base64Decode(std::string_view text)
{
    // Only the exact shape Base64Encode writes: whole groups of four, "=" only as the padding of
    // the last group, no blanks or line breaks. Unused low bits of the last digit are ignored.
    if (text.size() % 4 != 0)
        BadBase64();
    std::size_t padding = 0;
    // The size is a nonzero multiple of four here, so text.size() - 2 is in range. An "=" anywhere
    // but the last two places fails DigitValue below.
    if (!text.empty() && text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t digits = text.size() - padding;

    std::string out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int bits = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const int value = DigitValue(text[i]);
        if (value < 0)
            BadBase64();
        // Only the low bits are ever read, so older digits shifting out of the 32-bit accumulator
        // have no effect. Example: "TWE=" gives three digits, which make 18 bits, so two bytes
        // come out and the last two bits are dropped.
        group = (group << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

} // namespace tulmo
