// config.ini, which anyone on the shop computer can edit: the whole file through the agent's
// reader, and the integer rules (Persian and Arabic-Indic digits too) checked against a
// wide-arithmetic model of them.
#include "app/client_config.h"
#include "app/ini_integer.h"
#include "platform/text.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace {

// Each Persian (U+06F0-U+06F9) or Arabic-Indic (U+0660-U+0669) digit, decoded as a code point,
// as its ASCII digit; every other byte as it is.
std::string AsciiDigitsModel(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        bool digit = false;
        if ((lead & 0xE0) == 0xC0 && (next & 0xC0) == 0x80) {
            const char32_t code = static_cast<char32_t>(((lead & 0x1Fu) << 6) | (next & 0x3Fu));
            for (const char32_t zero : {U'\u0660', U'\u06F0'}) {
                if (code >= zero && code <= zero + 9) {
                    out += static_cast<char>('0' + (code - zero));
                    digit = true;
                }
            }
        }
        if (digit)
            ++i;
        else
            out += text[i];
    }
    return out;
}

std::optional<int32_t> IntegerModel(std::string_view typed)
{
    const std::string ascii = AsciiDigitsModel(typed);
    std::string_view text = ascii;
    size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(i);
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X"))
        base = 16, text.remove_prefix(2);
    else if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X'))
        base = 16, text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    __int128 value = 0;
    for (const char c : text) {
        const int digit = tulmo::HexDigitValue(c);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    if (base == 16) {
        // 32 bits read as a signed number, then negated in 32 bits.
        const uint32_t bits = static_cast<uint32_t>(value);
        return static_cast<int32_t>(negative ? 0u - bits : bits);
    }
    if (negative)
        value = -value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(value);
}

const std::string &ConfigFile()
{
    static const std::string path = [] {
        // Memory-backed when the system has it: the file is rewritten for every input.
        char folder[] = "/dev/shm/tulmo-fuzz-ini-XXXXXX";
        char fallback[] = "/tmp/tulmo-fuzz-ini-XXXXXX";
        const char *created = mkdtemp(folder);
        if (!created)
            created = mkdtemp(fallback);
        if (!created)
            std::abort();
        static const std::string made = created;
        std::atexit([] {
            unlink((made + "/config.ini").c_str());
            rmdir(made.c_str());
        });
        return made + "/config.ini";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    if (tulmo::ParseIniInteger(text) != IntegerModel(text))
        std::abort();

    {
        std::ofstream out(ConfigFile(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const tulmo::ClientConfig config = tulmo::LoadClientConfig(ConfigFile());
    // Values are cut to what the Windows reader's 2048-character buffer holds.
    if (config.client.clientToken.size() > 2047 * 4)
        std::abort();
    return 0;
}
