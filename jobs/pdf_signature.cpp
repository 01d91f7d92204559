/*
 * Inspects a body's first bytes: StartsLikePdf skips PDF white space and looks for the header, and
 * PrintableStart escapes those bytes for a log line.
 */
#include "jobs/pdf_signature.h"

namespace tulmo {

namespace {

bool isPdfWhiteSpace(char c)
{
    return c == '\0' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

} // namespace

bool StartsLikePdf(std::string_view head)
{
    size_t i = 0;
    while (i < head.size() && isPdfWhiteSpace(head[i]))
        ++i;
    return head.substr(i).starts_with("%PDF-");
}

std::string PrintableStart(std::string_view head)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const char c : head.substr(0, 40)) {
        const auto byte = static_cast<unsigned char>(c);
        // Backslash is escaped too, so a literal "\x41" in the body can't pass for an escape.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += c;
        } else {
            text += "\\x";
            text += kHex[byte >> 4];
            text += kHex[byte & 0xF];
        }
    }
    return text;
}

} // namespace tulmo
