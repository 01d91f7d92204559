// ParseJsonReply: which texts give a value, and the tree it builds.
#include "protocol/json_value.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tulmo {
namespace {

using Kind = JsonValue::Kind;

struct ParseCase {
    std::string text;
    std::optional<Kind> kind; // nullopt: no value
};

std::string Nested(int depth)
{
    return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']');
}

TEST(ParseJsonReply, AcceptsExactlyOneValueTakingTheWholeText)
{
    const ParseCase cases[] = {
        {"{}", Kind::Object},
        {"{}\n", Kind::Object},
        {" \t\r\n[1,2] \r\n\t", Kind::Array},
        {"\xEF\xBB\xBF{\"a\":1}", Kind::Object},
        {"\xEF\xBB\xBF \n[]", Kind::Array},
        {" 12", Kind::Number},
        {"\"x\"", Kind::String},
        {"true", Kind::True},
        {"false", Kind::False},
        {"null", Kind::Null},
        {Nested(512), Kind::Array},
        {"", std::nullopt},
        {" \n", std::nullopt},
        {"\xEF\xBB\xBF", std::nullopt},
        {"\xEF\xBB\xBF\xEF\xBB\xBF{}", std::nullopt}, // only one mark is skipped
        {"{} x", std::nullopt},
        {"{}{}", std::nullopt},
        {"[1,2],", std::nullopt},
        {"12 ", std::nullopt}, // blanks may follow only a closing brace or bracket
        {"{\"a\":1,}", std::nullopt},
        {"[01]", std::nullopt},
        {"{'a':1}", std::nullopt},
        {"/* note */{}", std::nullopt},
        {"[NaN]", std::nullopt},
        {"nul", std::nullopt},
        {"{\"a\"}", std::nullopt},
        {"[\"\xFF\"]", std::nullopt},
        {"<html>502</html>", std::nullopt},
        {Nested(513), std::nullopt},
        {std::string(200000, '['), std::nullopt}, // must neither crash nor recurse deeply
    };
    for (const ParseCase &row : cases) {
        const auto value = ParseJsonReply(row.text);
        const std::string shown = row.text.substr(0, 40);
        if (!row.kind) {
            EXPECT_EQ(value, nullptr) << "text: " << shown;
        } else if (value == nullptr) {
            ADD_FAILURE() << "no value for text: " << shown;
        } else {
            EXPECT_EQ(value->kind(), *row.kind) << "text: " << shown;
        }
    }
}

TEST(ParseJsonReply, TextWithANulAfterTheValueGivesNothing)
{
    EXPECT_EQ(ParseJsonReply(std::string_view("{}\0", 3)), nullptr);
    EXPECT_EQ(ParseJsonReply(std::string_view("[1]\0]", 5)), nullptr);
}

// A lead byte at the very end announces bytes that aren't there; the reader must not look past
// the text for them. Each text is longer than a short string, so its copy is allocated to fit
// and a sanitizer build sees any read beyond it.
TEST(ParseJsonReply, SequenceCutOffByTheEndOfTheTextGivesNothing)
{
    for (const char *tail :
         {"\xC3", "\xE0", "\xED", "\xE0\xA0", "\xF0", "\xF0\x90", "\xF0\x90\x80", "\xF4"}) {
        const std::string text = std::string("{\"u00e9\\u0633:i") + tail;
        EXPECT_EQ(ParseJsonReply(text), nullptr) << "tail byte count " << std::strlen(tail);
        EXPECT_EQ(ParseJsonReply("[\"0123456789abcdef" + std::string(tail)), nullptr);
    }
}

TEST(ParseJsonReply, KeepsMemberOrderDuplicatesAndNumberLiterals)
{
    const auto value = ParseJsonReply(R"({"b":1.5e3,"a":[true,null,-0,"x"],"b":2,"o":{"k":{}}})");
    ASSERT_NE(value, nullptr);
    const auto &members = value->members();
    ASSERT_EQ(members.size(), 4u);
    EXPECT_EQ(members[0].first, "b");
    EXPECT_EQ(members[0].second.text(), "1.5e3");
    EXPECT_EQ(members[1].first, "a");
    EXPECT_EQ(members[2].first, "b");
    EXPECT_EQ(members[2].second.text(), "2");
    EXPECT_EQ(members[3].first, "o");
    EXPECT_EQ(value->member("b"), &members[0].second);

    const auto &elements = members[1].second.elements();
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[0].kind(), Kind::True);
    EXPECT_EQ(elements[1].kind(), Kind::Null);
    EXPECT_EQ(elements[2].kind(), Kind::Number);
    EXPECT_EQ(elements[2].text(), "-0");
    EXPECT_EQ(elements[3].text(), "x");

    const JsonValue *inner = members[3].second.member("k");
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->isObject());
    EXPECT_TRUE(inner->members().empty());
}

TEST(ParseJsonReply, UnescapesStrings)
{
    const auto value =
        ParseJsonReply(R"(["a\"b\\c\/d\n", "\u00e9\u0633", "\ud83d\ude00", "nul\u0000x", "\u0637\u0644"])");
    ASSERT_NE(value, nullptr);
    const auto &e = value->elements();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].text(), "a\"b\\c/d\n");
    EXPECT_EQ(e[1].text(), "\xC3\xA9\xD8\xB3");
    EXPECT_EQ(e[2].text(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(e[3].text(), std::string("nul\0x", 5));
    EXPECT_EQ(e[4].text(), "\xD8\xB7\xD9\x84");
}

// Digits inside a string, before or after an escape, are the string's own text; the number
// after such a string is still a number with its own literal.
TEST(ParseJsonReply, DigitsInsideStringsStayText)
{
    const auto value = ParseJsonReply(R"({"k\"1":["12\"34","\\56","7\\",1e400,"-8"],"n":-0.5})");
    ASSERT_NE(value, nullptr);
    const auto &members = value->members();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].first, "k\"1");
    const auto &e = members[0].second.elements();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[0].text(), "12\"34");
    EXPECT_EQ(e[1].text(), "\\56");
    EXPECT_EQ(e[2].text(), "7\\");
    EXPECT_EQ(e[3].kind(), Kind::Number);
    EXPECT_EQ(e[3].text(), "1e400");
    EXPECT_EQ(e[4].kind(), Kind::String);
    EXPECT_EQ(e[4].text(), "-8");
    EXPECT_EQ(members[1].second.text(), "-0.5");
}

} // namespace
} // namespace tulmo
