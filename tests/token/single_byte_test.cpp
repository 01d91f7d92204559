#include "token/single_byte.h"

#include <gtest/gtest.h>

namespace tulmo {
namespace {

TEST(SingleByte, AsciiPassesOtherCharactersBecomeQuestionMarks)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"12_1_345_678_-3", "12_1_345_678_-3"},
        {std::string("a\0b\x7f", 4), std::string("a\0b\x7f", 4)},
        {"\xc3\xa9", "?"},           // é
        {"k\xc3\xb6tul", "k?tul"},   // ö inside a key
        {"\xda\xa9\xd9\x88", "??"},  // two Persian letters
        {"\xe2\x82\xac", "?"},       // € (three bytes)
        {"\xf0\x9f\x98\x80x", "?x"}, // emoji (four bytes)
        {"\xff", "?"},               // never valid in UTF-8
        {"\xc3", "?"},               // cut-off sequence
        {"\xc3(", "?("},             // bad continuation keeps the next character
        {"\xe2\x82", "??"},          // cut-off three-byte sequence
        {"\xc0\xaf", "??"},          // overlong "/"
        {"\xed\xa0\x80", "???"},     // encoded surrogate
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(ToSingleByte(in), out);
    }
}

} // namespace
} // namespace tulmo
