// JsonStr and JsonInt64 on every kind of member value.
#include "platform/agent_error.h"
#include "protocol/json_value.h"

#include <gtest/gtest.h>

#include <limits>

namespace tulmo {
namespace {

// The int64 bounds, used where a string saturates and where a number literal sits exactly at the
// limit.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// One table row: a member value and what JsonStr and JsonInt64 give for it.
struct ReaderCase {
    std::string member; // the JSON text of the value of member "m"
    std::string asText;
    std::optional<int64_t> asInteger; // nullopt: JsonInt64 raises the conversion error
};

TEST(JsonReaders, ReadEachKindOfValue)
{
    // The rows show two reading rules. A JSON number must be a plain integer literal within int64;
    // a fraction, an exponent or an overflow raises instead. A string is read leniently: leading
    // blanks and a sign, then decimal or hex digits ("0x", "$" or "x"), stopping at the first
    // other character and saturating. For example "-$10" gives -16, but "- 12" gives 0 because a
    // blank follows the sign. true, false, null, objects and arrays give 0, and JsonStr shows
    // numbers and booleans by their literal.
    const ReaderCase cases[] = {
        {"12", "12", 12},
        {"5000", "5000", 5000},
        {"-0", "-0", 0},
        {"-9223372036854775808", "-9223372036854775808", kMin},
        {"9223372036854775807", "9223372036854775807", kMax},
        {"9223372036854775808", "9223372036854775808", std::nullopt},
        {"-9223372036854775809", "-9223372036854775809", std::nullopt},
        {"5000.0", "5000.0", std::nullopt},
        {"1.5", "1.5", std::nullopt},
        {"1e3", "1e3", std::nullopt},
        {"1E+2", "1E+2", std::nullopt},
        {R"("5000")", "5000", 5000},
        {R"(" 12 ")", " 12 ", 12},
        {R"("\t\n12\r")", "\t\n12\r", 12},
        {R"("12abc")", "12abc", 12},
        {R"("12.5")", "12.5", 12},
        {R"("1e3")", "1e3", 1},
        {R"("0x1F")", "0x1F", 31},
        {R"("0X1f")", "0X1f", 31},
        {R"("$1f")", "$1f", 31},
        {R"("x1F")", "x1F", 31},
        {R"("-$10")", "-$10", -16},
        {R"("+7")", "+7", 7},
        {R"("-12")", "-12", -12},
        {R"("- 12")", "- 12", 0},
        {R"("0x")", "0x", 0},
        {R"("abc")", "abc", 0},
        {R"("")", "", 0},
        {R"("\u0661\u0662")", "\xD9\xA1\xD9\xA2", 0}, // Arabic-Indic digits are not digits here
        {R"("99999999999999999999")", "99999999999999999999", kMax}, // saturates
        {R"("-99999999999999999999")", "-99999999999999999999", kMin},
        {R"("0xFFFFFFFFFFFFFFFF")", "0xFFFFFFFFFFFFFFFF", kMax},
        {R"("-9223372036854775808")", "-9223372036854775808", kMin},
        {"true", "true", 0},
        {"false", "false", 0},
        {"null", "", 0},
        {"{}", "", 0},
        {R"({"m":1})", "", 0},
        {"[1]", "", 0},
    };
    for (const ReaderCase &row : cases) {
        // Each value is wrapped as member "m" of an object, since both readers look up a member by
        // name.
        const auto object = ParseJsonReply(R"({"m":)" + row.member + "}");
        ASSERT_NE(object, nullptr) << row.member;
        EXPECT_EQ(JsonStr(object.get(), "m"), row.asText) << "member: " << row.member;
        if (row.asInteger) {
            EXPECT_EQ(JsonInt64(object.get(), "m"), *row.asInteger) << "member: " << row.member;
            continue;
        }
        try {
            (void)JsonInt64(object.get(), "m");
            ADD_FAILURE() << "no conversion error for " << row.member;
        } catch (const AgentError &error) {
            EXPECT_EQ(error.className(), "EConvertError");
            // The message quotes the raw JSON literal: for 1.5 it reads '1.5' is not a valid
            // integer value.
            EXPECT_EQ(std::string(error.what()), "'" + row.member + "' is not a valid integer value");
        }
    }
}

TEST(JsonReaders, MissingMemberOrNoObjectGivesEmptyAndZero)
{
    // Neither name matches "result": one differs in case, the other has a trailing space.
    const auto object = ParseJsonReply(R"({"Result":1,"result ":2})");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(JsonStr(object.get(), "result"), ""); // names match exactly, case included
    EXPECT_EQ(JsonInt64(object.get(), "result"), 0);
    EXPECT_EQ(JsonStr(nullptr, "result"), "");
    EXPECT_EQ(JsonInt64(nullptr, "result"), 0);

    // The top level is an array. The "m" inside its element is not seen, because the readers only
    // look at members of the object they are given.
    const auto array = ParseJsonReply(R"([{"m":1}])");
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(JsonStr(array.get(), "m"), "");
    EXPECT_EQ(JsonInt64(array.get(), "m"), 0);
}

TEST(JsonReaders, DuplicateNameReadsTheFirstOccurrence)
{
    // The first "id" is the string "7", read leniently as 7. The later 8.5, which would raise, is
    // never looked at.
    const auto object = ParseJsonReply(R"({"id":"7","id":8.5,"id":9})");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(JsonStr(object.get(), "id"), "7");
    EXPECT_EQ(JsonInt64(object.get(), "id"), 7);
}

} // namespace
} // namespace tulmo
