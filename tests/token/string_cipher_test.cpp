#include "token/string_cipher.h"

#include "token/rc6_cipher.h"

#include <gtest/gtest.h>

namespace tulmo {
namespace {

constexpr const char *kKey = "kotulkotul";

std::string Decrypt(const std::string &encoded, const std::string &key)
{
    Rc6Cipher cipher;
    cipher.InitStr(key);
    return cipher.DecryptString(encoded);
}

TEST(EncryptText, RoundTripsThroughDecryptString)
{
    for (const char *key : {kKey, ""}) {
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
    EXPECT_EQ(EncryptText("", kKey), "");
}

TEST(EncryptText, NonAsciiCharactersEncryptAsQuestionMarks)
{
    EXPECT_EQ(EncryptText("\xc3\xa9_1", kKey), EncryptText("?_1", kKey));
    EXPECT_EQ(EncryptText("12", "k\xc3\xb6tul"), EncryptText("12", "k?tul"));
    EXPECT_EQ(Decrypt(EncryptText("\xda\xa9"
                                  "1",
                                  kKey),
                      kKey),
              "?1");
}

} // namespace
} // namespace tulmo
