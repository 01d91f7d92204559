// Parsing a reply into our own JsonValue tree through RapidJSON's event reader, so number
// literals keep their exact text and bad text yields nothing instead of an exception.
#include "protocol/json_value.h"

#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include <string_view>
#include <vector>

namespace tulmo {

namespace {

constexpr size_t kMaxDepth = 512;

// The length of the JSON number literal at text[pos] (-?(0|[1-9]d*)(.d+)?([eE][+-]?d+)?), or 0
// when none starts there.
size_t NumberLength(std::string_view text, size_t pos)
{
    const auto digitAt = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    size_t i = pos;
    if (i < text.size() && text[i] == '-')
        ++i;
    if (!digitAt(i))
        return 0;
    if (text[i] == '0') {
        ++i;
    } else {
        while (digitAt(i))
            ++i;
    }
    if (i < text.size() && text[i] == '.') {
        if (!digitAt(i + 1))
            return 0;
        for (++i; digitAt(i); ++i) {
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (!digitAt(j))
            return 0;
        for (i = j; digitAt(i); ++i) {
        }
    }
    return i - pos;
}

// RapidJSON refuses a whole text for one number beyond a double (1e400, 400 digits), even when
// it hands numbers over as text. Every well-formed number literal outside strings is therefore
// swapped for 0 before parsing, and its own text given back in its place; a malformed one is
// left for the parser to refuse.
std::string SetNumbersAside(std::string_view text, std::vector<std::string> &literals)
{
    std::string out;
    out.reserve(text.size() + 3);
    bool inString = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            // A string's plain run is copied whole: a megabyte member costs a search, not a
            // loop of single-byte appends.
            size_t stop = i;
            while (stop < text.size() && text[stop] != '"' && text[stop] != '\\')
                ++stop;
            out.append(text.substr(i, stop - i));
            i = stop;
            if (i == text.size())
                break;
            out += text[i];
            if (text[i] == '\\' && i + 1 < text.size()) {
                out += text[i + 1];
                i += 2;
                continue;
            }
            inString = text[i] != '"';
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            ++i;
            continue;
        }
        const size_t length = (c == '-' || (c >= '0' && c <= '9')) ? NumberLength(text, i) : 0;
        if (length == 0) {
            out += c;
            ++i;
            continue;
        }
        literals.emplace_back(text.substr(i, length));
        out += '0';
        i += length;
    }
    return out;
}

class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
public:
    explicit TreeBuilder(std::vector<std::string> literals) : m_literals(std::move(literals)) {}

    bool Null() { return add(JsonValue(JsonValue::Kind::Null)) != nullptr; }
    bool Bool(bool b)
    {
        return add(JsonValue(b ? JsonValue::Kind::True : JsonValue::Kind::False)) != nullptr;
    }
    bool RawNumber(const char *, rapidjson::SizeType, bool)
    {
        if (m_nextLiteral >= m_literals.size())
            return false;
        return add(JsonValue(JsonValue::Kind::Number, std::move(m_literals[m_nextLiteral++]))) != nullptr;
    }
    bool String(const char *text, rapidjson::SizeType length, bool)
    {
        return add(JsonValue(JsonValue::Kind::String, std::string(text, length))) != nullptr;
    }
    bool StartObject() { return open(JsonValue::Kind::Object); }
    bool Key(const char *text, rapidjson::SizeType length, bool)
    {
        m_key.assign(text, length);
        return true;
    }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(JsonValue::Kind::Array); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    std::unique_ptr<JsonValue> takeRoot() { return std::move(m_root); }

private:
    // Containers on the stack are always the last child of their parent, and a parent only
    // grows after its open child has been closed, so these pointers stay valid.
    JsonValue *add(JsonValue value)
    {
        if (m_open.empty()) {
            m_root = std::make_unique<JsonValue>(std::move(value));
            return m_root.get();
        }
        JsonValue *parent = m_open.back();
        if (parent->isArray()) {
            parent->elements().push_back(std::move(value));
            return &parent->elements().back();
        }
        parent->members().emplace_back(std::move(m_key), std::move(value));
        m_key.clear();
        return &parent->members().back().second;
    }

    bool open(JsonValue::Kind kind)
    {
        if (m_open.size() >= kMaxDepth) {
            return false;
        }
        m_open.push_back(add(JsonValue(kind)));
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    std::vector<std::string> m_literals; // the numbers' own texts, in text order
    size_t m_nextLiteral = 0;
    std::unique_ptr<JsonValue> m_root;
    std::vector<JsonValue *> m_open;
    std::string m_key;
};

bool IsJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::unique_ptr<JsonValue> ParseJsonReply(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    // RapidJSON reads up to a NUL, so it gets its own terminated copy; a NUL inside the text
    // then shows up below as text left over. Its UTF-8 check takes all the bytes a lead byte
    // announces before judging them, so a sequence cut off by the end of the text would read up
    // to two bytes past the terminator: three more NULs keep those reads inside the copy.
    std::vector<std::string> literals;
    std::string buffer = SetNumbersAside(text, literals);
    const size_t length = buffer.size();
    buffer.append(3, '\0');
    // Parsed in place: strings are decoded into the buffer itself rather than copied a byte at a
    // time onto the reader's own stack.
    rapidjson::InsituStringStream stream(buffer.data());
    rapidjson::Reader reader;
    TreeBuilder builder(std::move(literals));
    constexpr unsigned kFlags = rapidjson::kParseInsituFlag | rapidjson::kParseNumbersAsStringsFlag |
                                rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag |
                                rapidjson::kParseValidateEncodingFlag;
    if (reader.Parse<kFlags>(stream, builder).IsError()) {
        return nullptr;
    }
    std::unique_ptr<JsonValue> root = builder.takeRoot();
    if (root == nullptr) {
        return nullptr;
    }
    size_t rest = stream.Tell();
    // Only a closing brace or bracket may be followed by blanks; a bare value must end the text.
    if (root->isObject() || root->isArray()) {
        while (rest < length && IsJsonSpace(buffer[rest])) {
            ++rest;
        }
    }
    if (rest != length) {
        return nullptr;
    }
    return root;
}

} // namespace tulmo
