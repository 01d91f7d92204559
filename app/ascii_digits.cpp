/*
 * Copies a UTF-8 string byte by byte, turning each two-byte Persian or Arabic-Indic digit into one
 * ASCII digit.
 */
#include "app/ascii_digits.h"

namespace tulmo {

std::string WithAsciiDigits(std::string_view utf8)
{
    // U+0660-U+0669 are D9 A0-D9 A9 in UTF-8, U+06F0-U+06F9 are DB B0-DB B9.
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // Past the last byte next is 0, which is in neither range, so a lone lead byte at the end
        // is copied unchanged.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        if (lead == 0xD9 && next >= 0xA0 && next <= 0xA9) {
            out += static_cast<char>('0' + (next - 0xA0));
            ++i;
        } else if (lead == 0xDB && next >= 0xB0 && next <= 0xB9) {
            // Example: U+06F5 arrives as DB B5; B5 minus B0 is 5, giving '5', and ++i skips the
            // second byte.
            out += static_cast<char>('0' + (next - 0xB0));
            ++i;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

} // namespace tulmo
