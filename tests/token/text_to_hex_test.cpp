#include "token/text_to_hex.h"

#include "tests/token/token_test_support.h"
#include "token/token_errors.h"

#include <gtest/gtest.h>

#include <climits>

namespace tulmo {
namespace {

TEST(TextToHex, Table)
{
    struct Case {
        const char *text;
        std::int32_t offset;
        const char *hex;
    };
    const Case cases[] = {
        {"abc", 0, "616263"},
        {"", 0, ""},
        {"\xc3\xa9", 0, "C3A9"}, // é is two UTF-8 bytes
        {"~", 200, "146"},       // above FF: as many digits as needed
        {"A", -66, "FFFFFFFF"},  // negative: 32-bit pattern
        {"A", -65, "00"},
        {"\x0f", 0, "0F"}, // one leading zero below 0x10
        {"+/=", 0, "2B2F3D"},
        {"\xff", INT_MAX, "800000FE"}, // wraps as a signed 32-bit sum
        {"\x01", INT_MIN, "80000001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.offset));
        EXPECT_EQ(TextToHex(c.text, c.offset), c.hex);
    }
}

TEST(HexToText, ReadsBothCases)
{
    EXPECT_EQ(HexToText("616263"), "abc");
    EXPECT_EQ(HexToText("c3A9"), "\xc3\xa9");
    EXPECT_EQ(HexToText(""), "");
}

TEST(HexToText, RefusesOddLengthAndNonDigits)
{
    for (const char *hex : {"6", "616", "GG", "6 ", "0x41", "4-"}) {
        SCOPED_TRACE(hex);
        test::ExpectAgentError([&] { (void)HexToText(hex); }, kConvertErrorClass,
                                  "Invalid hexadecimal text");
    }
}

} // namespace
} // namespace tulmo
