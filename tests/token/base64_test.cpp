/*
 * Checks the encoder and decoder against known pairs and a round trip of all 256 byte values, and
 * checks that malformed text is refused with the convert error class.
 */
#include "token/base64.h"

#include "tests/token/token_test_support.h"
#include "token/token_errors.h"

#include <gtest/gtest.h>

namespace tulmo {
namespace {

TEST(Base64, Rfc4648Examples)
{
    // RFC 4648 section 10.
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[plain, encoded] : cases) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(Base64Encode(plain), encoded);
        EXPECT_EQ(Base64Decode(encoded), plain);
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    const std::string encoded = Base64Encode(bytes);
    // Output is padded, 4 characters per started group of 3 bytes: 256 bytes give 4 * 86 = 344
    // characters, with no line breaks inserted.
    EXPECT_EQ(encoded.size(), 4u * ((bytes.size() + 2) / 3));
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(Base64Decode(encoded), bytes);
}

TEST(Base64, DecodeRefusesMalformedText)
{
    // Refused cases are lengths that are not a multiple of four, padding before the end or too
    // much of it, whitespace anywhere, the characters - and _, and non-ASCII bytes.
    const char *cases[] = {"A",     "AB",     "ABC",  "A===",     "====", "AB=C", "AB C",
                           " Zm9v", "Zm9v\n", "Zg=a", "Zm9v====", "Zm-v", "Zm_v", "Z\xc3\xa9v"};
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        test::ExpectAgentError([&] { (void)Base64Decode(text); }, kConvertErrorClass,
                                  "Invalid Base64 text");
    }
}

} // namespace
} // namespace tulmo
