// Form decoding as a web server does it, and the agent's first-pass value encoding written
// independently of the agent's own, so a fault there shows up as a refused request.
#include "fake_service.h"

#include "platform/text.h"

namespace tulmo::fake {

namespace {

// "+" becomes a space and "%" followed by two hex digits becomes that byte: "a%2Bb+c" decodes to
// "a+b c". Any other "%", as in "%zz" or a trailing "%4", is copied unchanged.
std::string DecodeComponent(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c; // a stray "%" stays as it is
        }
    }
    return out;
}

} // namespace

// Fields are split at "&", and empty items are skipped, so "a=1&&b" gives two fields, the second
// with an empty value. Only the first "=" splits an item, so "k=a=b" gives the value "a=b".
// Repeated names are kept in order.
std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view form)
{
    std::vector<std::pair<std::string, std::string>> fields;
    while (!form.empty()) {
        const size_t amp = form.find('&');
        const std::string_view item = form.substr(0, amp);
        if (!item.empty()) {
            const size_t eq = item.find('=');
            if (eq == std::string_view::npos) {
                fields.emplace_back(DecodeComponent(item), std::string());
            } else {
                fields.emplace_back(DecodeComponent(item.substr(0, eq)),
                                    DecodeComponent(item.substr(eq + 1)));
            }
        }
        if (amp == std::string_view::npos) {
            break;
        }
        form.remove_prefix(amp + 1);
    }
    return fields;
}

// Letters, digits and kKept pass through, a space becomes "+" and every other byte becomes "%"
// plus two uppercase hex digits: "a b/" gives "a+b%2F".
std::string AgentValueForm(std::string_view value)
{
    static const std::string_view kKept = "!$'()*-.@_";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value) {
        // Read as unsigned so a byte of 0x80 or above indexes kHex correctly; for example, 0xC3
        // gives "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (alnum || kKept.find(ch) != std::string_view::npos) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace tulmo::fake
