// Reading members out of a parsed reply: text as it stood, integers strictly from JSON numbers
// and leniently from anything else, so a service that sends "5000" or 5000 is understood alike.
#include "protocol/json_value.h"

#include "platform/agent_error.h"
#include "platform/text.h"

#include <charconv>
#include <limits>

namespace tulmo {

const JsonValue *JsonValue::member(std::string_view name) const
{
    for (const auto &[key, value] : m_members) {
        if (key == name) {
            return &value;
        }
    }
    return nullptr;
}

namespace {

const JsonValue *FindMember(const JsonValue *object, std::string_view name)
{
    return object == nullptr ? nullptr : object->member(name);
}

std::string ValueText(const JsonValue &value)
{
    switch (value.kind()) {
    case JsonValue::Kind::String:
    case JsonValue::Kind::Number:
        return value.text();
    case JsonValue::Kind::True:
        return "true";
    case JsonValue::Kind::False:
        return "false";
    default:
        return {};
    }
}

int64_t StrictInteger(const std::string &literal)
{
    int64_t result = 0;
    const char *begin = literal.data();
    const char *end = begin + literal.size();
    const bool plainInteger = literal.find_first_of(".eE") == std::string::npos;
    const auto [stop, error] = std::from_chars(begin, end, result);
    if (!plainInteger || error != std::errc() || stop != end) {
        throw AgentError("EConvertError", "'" + literal + "' is not a valid integer value");
    }
    return result;
}

// Sign, optional hexadecimal prefix, then digits up to the first non-digit. Magnitudes beyond
// the 64-bit range saturate at the nearest end of the range instead of wrapping.
int64_t LenientInteger(std::string_view text)
{
    text = TrimBlanksAndControls(text);

    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X')) {
        base = 16;
        text.remove_prefix(1);
    }

    const uint64_t limit =
        negative ? uint64_t{1} << 63 : static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    uint64_t magnitude = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0 || digit >= base) {
            break;
        }
        if (magnitude > (limit - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base)) {
            magnitude = limit;
            break;
        }
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    if (negative) {
        return magnitude == (uint64_t{1} << 63) ? std::numeric_limits<int64_t>::min()
                                                : -static_cast<int64_t>(magnitude);
    }
    return static_cast<int64_t>(magnitude);
}

} // namespace

std::string JsonStr(const JsonValue *object, std::string_view name)
{
    const JsonValue *value = FindMember(object, name);
    return value == nullptr ? std::string() : ValueText(*value);
}

int64_t JsonInt64(const JsonValue *object, std::string_view name)
{
    const JsonValue *value = FindMember(object, name);
    if (value == nullptr) {
        return 0;
    }
    if (value->kind() == JsonValue::Kind::Number) {
        return StrictInteger(value->text());
    }
    if (value->kind() == JsonValue::Kind::Null) {
        return 0; // read as the text "null", which holds no digit
    }
    return LenientInteger(ValueText(*value));
}

} // namespace tulmo
