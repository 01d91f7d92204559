// Replies are decoded as UTF-8 whatever they declare; bad bytes must not reach the JSON reader.
#include "protocol/utf8_text.h"

namespace tulmo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadRule {
    size_t length;     // 0: the byte cannot start a sequence
    unsigned char low; // allowed range of the second byte
    unsigned char high;
};

LeadRule RuleFor(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        return {3, 0xA0, 0xBF}; // no overlong forms
    }
    if (lead == 0xED) {
        return {3, 0x80, 0x9F}; // no surrogates
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {4, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {4, 0x80, 0x8F}; // nothing above U+10FFFF
    }
    return {0, 0, 0};
}

} // namespace

std::string RepairUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            // A run of ASCII is taken whole: a reply is mostly ASCII, and byte by byte a
            // megabyte of it cost a poll more than a millisecond.
            size_t end = i + 1;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80)
                ++end;
            out.append(bytes.substr(i, end - i));
            i = end;
            continue;
        }
        const LeadRule rule = RuleFor(lead);
        if (rule.length == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        size_t good = 1; // bytes of the sequence seen to be well formed so far
        while (good < rule.length && i + good < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i + good]);
            const unsigned char low = good == 1 ? rule.low : 0x80;
            const unsigned char high = good == 1 ? rule.high : 0xBF;
            if (c < low || c > high) {
                break;
            }
            ++good;
        }
        if (good == rule.length) {
            out.append(bytes.substr(i, good));
        } else {
            out += kReplacement;
        }
        i += good;
    }
    return out;
}

} // namespace tulmo
