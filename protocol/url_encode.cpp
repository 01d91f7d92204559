// The two encoding passes a request body goes through, and the form text built from a template.
#include "protocol/http_transport.h"

namespace tulmo {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendEscape(std::string &out, unsigned char byte)
{
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

std::string UrlEncodeValue(std::string_view value)
{
    // The text is already UTF-8, so a character above 7F (a code point outside the BMP included)
    // is escaped byte by byte, which gives the same escapes as encoding the code point.
    std::string out;
    out.reserve(value.size() * 3);
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiAlnum(c)) {
            out += ch;
            continue;
        }
        switch (c) {
        case '!':
        case '$':
        case '\'':
        case '(':
        case ')':
        case '*':
        case '-':
        case '.':
        case '@':
        case '_':
            out += ch;
            break;
        case ' ':
            out += '+';
            break;
        default:
            AppendEscape(out, c);
        }
    }
    return out;
}

std::string FormEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            AppendEscape(out, c);
        }
    }
    return out;
}

std::string BuildFormText(std::string_view bodyTemplate)
{
    std::string form;
    bool first = true;
    size_t start = 0;
    while (true) {
        const size_t amp = bodyTemplate.find('&', start);
        const std::string_view item =
            bodyTemplate.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const size_t eq = item.find('=');
        // An item without "=" (in practice only the empty item after a trailing "&") is left out.
        if (eq != std::string_view::npos) {
            if (!first) {
                form += '&';
            }
            first = false;
            form += FormEncode(item.substr(0, eq));
            form += '=';
            form += FormEncode(item.substr(eq + 1));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        start = amp + 1;
    }
    return form;
}

} // namespace tulmo
