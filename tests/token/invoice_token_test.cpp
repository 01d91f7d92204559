/*
 * Checks that an invoice token is hex digits over Base64 text made from the plaintext
 * tulmoId_1_factorId_finId_reportId under a key, so the token's length follows from the
 * plaintext's. Each example must read back under the same key and build the same token twice. The
 * token must change when an id or the key changes. Bad hex or bad Base64 inside a token is refused
 * with the convert error class.
 */
#include "token/invoice_token.h"

#include "tests/token/token_test_support.h"
#include "token/token_errors.h"

#include <gtest/gtest.h>

#include <limits>

namespace tulmo {
namespace {


// One example: the ids given to BuildInvoiceToken, the plaintext the token must read back to, and
// the expected token length.
struct TokenCase {
    std::int32_t tulmoId;
    std::int64_t factorId;
    std::int64_t finId;
    std::int64_t reportId;
    const char *plaintext;
    std::size_t tokenLength;
};

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

// The second field is always 1. "12_1_345_678_9" has 14 characters, giving 8 * 5 = 40 digits; the
// extreme first case has 76 characters, giving 8 * 26 = 208.
const TokenCase kCases[] = {
    {12, 345, 678, 9, "12_1_345_678_9", 40},
    {12, 345, 678, -3, "12_1_345_678_-3", 40},
    {0, 0, 0, 0, "0_1_0_0_0", 24},
    {7, 8, 9, 10, "7_1_8_9_10", 32},
    {kMin32, kMin64, kMin64, kMin64,
     "-2147483648_1_-9223372036854775808_-9223372036854775808_-9223372036854775808", 208},
    {2147483647, kMax64, 1, -1, "2147483647_1_9223372036854775807_1_-1", 104},
};

TEST(InvoiceToken, ExamplesReadBackToTheirPlaintext)
{
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.plaintext);
        const std::string token = BuildInvoiceToken(c.tulmoId, c.factorId, c.finId, c.reportId, test::kCipherKey);
        const std::size_t n = std::string(c.plaintext).size();
        ASSERT_EQ(token.size(), c.tokenLength);
        // Each Base64 character shows as two hex digits, and Base64 gives 4 characters per started
        // 3 bytes, hence 8 * ((n + 2) / 3).
        ASSERT_EQ(token.size(), 8 * ((n + 2) / 3));
        EXPECT_EQ(token.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(ReadInvoiceToken(token, test::kCipherKey), c.plaintext);
        // Building again from the same inputs must give the same token, so nothing random enters
        // it.
        EXPECT_EQ(BuildInvoiceToken(c.tulmoId, c.factorId, c.finId, c.reportId, test::kCipherKey), token);

        // Base64 "=" shows as the pair 3D: two for n mod 3 = 1, one for n mod 3 = 2, none otherwise.
        const std::string last2 = token.substr(token.size() - 2);
        // For 14 characters, 14 mod 3 = 2, so a single "=" ends the Base64 and only the last two
        // hex digits are 3D.
        const std::string prev2 = token.substr(token.size() - 4, 2);
        EXPECT_EQ(last2 == "3D", n % 3 != 0);
        EXPECT_EQ(prev2 == "3D", n % 3 == 1);
    }
}

TEST(InvoiceToken, KeyAndIdsChangeTheToken)
{
    const std::string token = BuildInvoiceToken(12, 345, 678, 9, test::kCipherKey);
    EXPECT_NE(BuildInvoiceToken(12, 345, 678, 8, test::kCipherKey), token);
    EXPECT_NE(BuildInvoiceToken(12, 345, 678, 9, "kotulkotum"), token);
    // Reading under the wrong key does not throw; it only yields other text.
    EXPECT_NE(ReadInvoiceToken(token, "kotulkotum"), "12_1_345_678_9");
    // An empty key setting is accepted and still reads back.
    const std::string other = BuildInvoiceToken(12, 345, 678, 9, "");
    EXPECT_EQ(ReadInvoiceToken(other, ""), "12_1_345_678_9");
}

TEST(InvoiceToken, ReadRefusesBadHexAndBadBase64)
{
    // Hex is checked before Base64. The first three tokens fail as hex, and the last three are
    // valid hex whose bytes are bad Base64.
    const std::pair<const char *, const char *> cases[] = {
        {"ABC", "Invalid hexadecimal text"},      // odd length
        {"4G414141", "Invalid hexadecimal text"}, // not a digit
        {"41414141 ", "Invalid hexadecimal text"},
        {"414141", "Invalid Base64 text"},   // "AAA": not a whole group
        {"41413D41", "Invalid Base64 text"}, // "AA=A": padding inside
        {"2D2D2D2D", "Invalid Base64 text"}, // "----": outside the alphabet
    };
    for (const auto &[token, message] : cases) {
        SCOPED_TRACE(token);
        test::ExpectAgentError([&] { (void)ReadInvoiceToken(token, test::kCipherKey); }, kConvertErrorClass, message);
    }
}

} // namespace
} // namespace tulmo
