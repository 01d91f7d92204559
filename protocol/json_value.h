// A small JSON value tree: object members in text order with duplicates kept, number literals
// kept as their text, true/false/null as kinds of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulmo {

class JsonValue {
public:
    enum class Kind { Null, False, True, Number, String, Array, Object };

    explicit JsonValue(Kind kind = Kind::Null) : m_kind(kind) {}
    JsonValue(Kind kind, std::string text) : m_kind(kind), m_text(std::move(text)) {}

    Kind kind() const { return m_kind; }
    bool isObject() const { return m_kind == Kind::Object; }
    bool isArray() const { return m_kind == Kind::Array; }
    // A string's content or a number's literal text; empty for the other kinds.
    const std::string &text() const { return m_text; }

    std::vector<JsonValue> &elements() { return m_elements; }
    const std::vector<JsonValue> &elements() const { return m_elements; }
    std::vector<std::pair<std::string, JsonValue>> &members() { return m_members; }
    const std::vector<std::pair<std::string, JsonValue>> &members() const { return m_members; }

    // First member with exactly this name, or nullptr.
    const JsonValue *member(std::string_view name) const;

private:
    Kind m_kind;
    std::string m_text;
    std::vector<JsonValue> m_elements;
    std::vector<std::pair<std::string, JsonValue>> m_members;
};

// One JSON value taking the whole text, or nullptr (empty text, syntax error, trailing text,
// nesting deeper than 512). Never throws for bad text.
std::unique_ptr<JsonValue> ParseJsonReply(std::string_view text);

// Member as text: string content, number literal, "true"/"false"; empty for null, missing,
// object, array, or a null object.
std::string JsonStr(const JsonValue *object, std::string_view name);

// Member as a signed 64-bit integer. A JSON number is converted strictly and throws
// AgentError("EConvertError", "'<literal>' is not a valid integer value") when it has a fraction,
// an exponent or is out of range; any other value is read leniently from its text.
int64_t JsonInt64(const JsonValue *object, std::string_view name);

} // namespace tulmo
