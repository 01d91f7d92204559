// The service's reply text: the JSON reader, then the member readers on every member of every
// object, with the integer readers checked against a wide-arithmetic model of their rules.
#include "platform/agent_error.h"
#include "platform/text.h"
#include "protocol/json_value.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

using tulmo::JsonValue;

// A JSON number is an integer only as plain digits; anything else must be refused.
void CheckStrict(const JsonValue &object, const std::string &name, const std::string &literal)
{
    int64_t expected = 0;
    const char *end = literal.data() + literal.size();
    const auto [stop, error] = std::from_chars(literal.data(), end, expected);
    const bool plain =
        literal.find_first_of(".eE") == std::string::npos && error == std::errc() && stop == end;
    try {
        if (tulmo::JsonInt64(&object, name) != expected || !plain)
            std::abort();
    } catch (const tulmo::AgentError &e) {
        if (plain || e.className() != "EConvertError")
            std::abort();
    }
}

// Sign, hexadecimal prefix, digits up to the first other character, saturating at the range ends.
int64_t LenientModel(std::string_view text)
{
    text = tulmo::TrimBlanksAndControls(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X"))
        base = 16, text.remove_prefix(2);
    else if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X'))
        base = 16, text.remove_prefix(1);
    const __int128 limit = negative ? -static_cast<__int128>(std::numeric_limits<int64_t>::min())
                                    : static_cast<__int128>(std::numeric_limits<int64_t>::max());
    __int128 magnitude = 0;
    for (const char c : text) {
        const int digit = tulmo::HexDigitValue(c);
        if (digit < 0 || digit >= base)
            break;
        magnitude = magnitude * base + digit;
        if (magnitude >= limit) {
            magnitude = limit;
            break;
        }
    }
    return static_cast<int64_t>(negative ? -magnitude : magnitude);
}

void Visit(const JsonValue &value)
{
    for (const JsonValue &element : value.elements())
        Visit(element);
    for (const auto &[name, member] : value.members()) {
        // The reader finds the first member of a name; check against that one.
        const JsonValue &first = *value.member(name);
        const std::string text = tulmo::JsonStr(&value, name);
        switch (first.kind()) {
        case JsonValue::Kind::Number:
            CheckStrict(value, name, first.text());
            break;
        case JsonValue::Kind::String:
        case JsonValue::Kind::True:
        case JsonValue::Kind::False:
            if (tulmo::JsonInt64(&value, name) != LenientModel(text))
                std::abort();
            break;
        default:
            if (!text.empty() || tulmo::JsonInt64(&value, name) != 0)
                std::abort();
        }
        Visit(member);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::unique_ptr<JsonValue> reply = tulmo::ParseJsonReply(text);
    if (reply) {
        Visit(*reply);
        // The names the agent reads, present or not.
        for (const char *name : {"result", "id", "jobTyp", "finId", "factorId", "jStatus", "normalInterval"})
            (void)tulmo::JsonStr(reply.get(), name);
    }
    return 0;
}
