/*
 * Checks EncryptText against Rc6Cipher: its output must decrypt with a cipher keyed by InitStr on
 * the same key text. Empty text stays empty. Characters outside ASCII, in the text or in the key,
 * become question marks before encryption.
 */
#include "token/string_cipher.h"

#include "tests/token/token_test_support.h"
#include "token/rc6_cipher.h"

#include <gtest/gtest.h>

namespace tulmo {
namespace {

// A fresh cipher per call, so decryption starts from the IV, as EncryptText's output needs.
std::string Decrypt(const std::string &encoded, const std::string &key)
{
    Rc6Cipher cipher;
    cipher.InitStr(key);
    return cipher.DecryptString(encoded);
}

TEST(EncryptText, RoundTripsThroughDecryptString)
{
    // The empty key is included; it must still give non-empty ciphertext that reads back.
    for (const char *key : {test::kCipherKey, ""}) {
        for (const char *text : {"0_1_0_0_0", "12_1_345_678_9", "x"}) {
            SCOPED_TRACE(std::string(key) + " / " + text);
            const std::string encoded = EncryptText(text, key);
            ASSERT_FALSE(encoded.empty());
            EXPECT_EQ(Decrypt(encoded, key), text);
        }
    }
}

TEST(EncryptText, EmptyTextGivesEmptyText)
{
    EXPECT_EQ(EncryptText("", test::kCipherKey), "");
}

TEST(EncryptText, NonAsciiCharactersEncryptAsQuestionMarks)
{
    EXPECT_EQ(EncryptText("\xc3\xa9_1", test::kCipherKey), EncryptText("?_1", test::kCipherKey));
    // The key is converted too: a key with ö gives the same output as the same key with ? in its
    // place.
    EXPECT_EQ(EncryptText("12", "k\xc3\xb6tul"), EncryptText("12", "k?tul"));
    EXPECT_EQ(Decrypt(EncryptText("\xda\xa9"
                                  "1",
                                  test::kCipherKey),
                      test::kCipherKey),
              "?1");
}

} // namespace
} // namespace tulmo
