/*
 * Tests the string cipher built on the RC6 block functions. InitStr hashes key text with SHA-512
 * and gives the 512-bit digest to Init, and the IV is the encryption of a zero block. Strings are
 * enciphered byte by byte in 8-bit cipher feedback whatever CipherMode says, with Base64 around
 * the result. The chaining value carries over between calls until Reset puts back the IV. Burn and
 * a refused key size leave the cipher unusable until a new key is given.
 */
#include "token/rc6_cipher.h"

#include "tests/token/token_test_support.h"
#include "token/base64.h"
#include "token/sha512_hash.h"
#include "token/token_errors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tulmo {
namespace {

using test::ExpectAgentError;
using test::Unhex;

// Used across the tests; being 14 bytes, its ciphertext's Base64 ends in one pad.
constexpr const char *kText = "12_1_345_678_9";

// FIPS 180-4 example digests of "abc" and of the empty message.
constexpr const char *kSha512Abc = "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
                                   "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";
constexpr const char *kSha512Empty = "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
                                     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e";

// A fresh cipher each call, so every result starts from the IV. It uses InitStr's default hash,
// which the IV test shows is SHA-512.
std::string EncryptWithKeyText(const std::string &key, const std::string &text)
{
    Rc6Cipher cipher;
    cipher.InitStr(key);
    return cipher.EncryptString(text);
}

TEST(Rc6Cipher, KeyTextIsHashedWithSha512)
{
    // The published digests, fed to Init as raw key bytes, must set up the same cipher as the
    // key text through InitStr. The empty key is accepted and hashes the empty message.
    const std::pair<const char *, const char *> cases[] = {{"abc", kSha512Abc}, {"", kSha512Empty}};
    for (const auto &[keyText, digestHex] : cases) {
        SCOPED_TRACE(keyText);
        const std::string digest = Unhex(digestHex);

        Sha512Hash hash;
        hash.Update(keyText);
        // The hash alone must match the known digest first, so a failure shows whether hashing or
        // keying went wrong.
        Sha512Hash::Digest direct{};
        hash.Final(direct);
        EXPECT_EQ(std::string(direct.begin(), direct.end()), digest);

        Rc6Cipher fromText;
        fromText.InitStr(keyText, HashKind::Sha512);
        Rc6Cipher fromBytes;
        // Init takes the key size in bits; 64 digest bytes are 512 bits.
        fromBytes.Init(digest.data(), 512);
        EXPECT_EQ(fromText.IV(), fromBytes.IV());
        EXPECT_EQ(fromText.EncryptString(kText), fromBytes.EncryptString(kText));
    }
}

TEST(Rc6Cipher, IvIsEncryptedZeroBlockAndModeIsCfb8)
{
    const std::string digest = Unhex(kSha512Abc);
    Rc6RoundKeys keys{};
    // Rebuilds the IV from the block functions alone: expand the digest into round keys, then
    // encrypt sixteen zero bytes in place.
    Rc6ExpandKey(reinterpret_cast<const std::uint8_t *>(digest.data()), digest.size(), keys);
    Rc6Block iv{};
    Rc6EncryptBlock(keys, iv, iv);

    Rc6Cipher cipher;
    cipher.InitStr("abc");
    EXPECT_EQ(cipher.IV(), iv);

    // Two CFB-8 steps by hand: the first byte of E(CV) is the key stream, and the ciphertext byte
    // enters CV at its end while the oldest byte leaves at its start.
    const std::string plain = "12";
    Rc6Block out{};
    Rc6EncryptBlock(keys, iv, out);
    const auto c0 = static_cast<std::uint8_t>(plain[0] ^ out[0]);
    Rc6Block cv{};
    // Shifts the register one byte left: IV bytes 1 to 15 become bytes 0 to 14, and the new
    // ciphertext byte fills byte 15.
    std::copy(iv.begin() + 1, iv.end(), cv.begin());
    cv[15] = c0;
    Rc6EncryptBlock(keys, cv, out);
    const auto c1 = static_cast<std::uint8_t>(plain[1] ^ out[0]);

    // Two plaintext bytes give two ciphertext bytes; the feedback mode adds no padding before
    // Base64.
    const std::string cipherBytes = Base64Decode(cipher.EncryptString(plain));
    ASSERT_EQ(cipherBytes.size(), 2u);
    EXPECT_EQ(static_cast<std::uint8_t>(cipherBytes[0]), c0);
    EXPECT_EQ(static_cast<std::uint8_t>(cipherBytes[1]), c1);
}

TEST(Rc6Cipher, Base64LengthAndPaddingFollowTextLength)
{
    // Covers each remainder mod 3, plus 76 bytes, the length of the longest invoice plaintext.
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 9, 13, 14, 15, 76}) {
        SCOPED_TRACE(n);
        const std::string encoded = EncryptWithKeyText(test::kCipherKey, std::string(n, 'x'));
        ASSERT_EQ(encoded.size(), 4 * ((n + 2) / 3));
        // Counts from the first "=" to the end; with no padding find gives npos and min turns that
        // into zero. For n = 13 the 20-character text ends in 3 - 1 = 2 pads.
        const std::size_t padding = encoded.size() - std::min(encoded.size(), encoded.find('='));
        EXPECT_EQ(padding, n % 3 == 0 ? 0u : 3 - n % 3);
        EXPECT_EQ(Base64Decode(encoded).size(), n);
    }
}

TEST(Rc6Cipher, EmptyTextGivesEmptyText)
{
    EXPECT_EQ(EncryptWithKeyText(test::kCipherKey, ""), "");
    Rc6Cipher cipher;
    cipher.InitStr(test::kCipherKey);
    EXPECT_EQ(cipher.DecryptString(""), "");
}

TEST(Rc6Cipher, DeterministicAndPrefixPreserving)
{
    const std::string a = Base64Decode(EncryptWithKeyText(test::kCipherKey, "12_1_345_678_9"));
    EXPECT_EQ(a, Base64Decode(EncryptWithKeyText(test::kCipherKey, "12_1_345_678_9")));
    const std::string b = Base64Decode(EncryptWithKeyText(test::kCipherKey, "12_1_345_999_9"));
    // The texts first differ at byte 9 (6 against 9). In 8-bit feedback a ciphertext byte depends
    // only on the bytes before it, so bytes 0 to 8 agree and byte 9 differs.
    EXPECT_EQ(a.substr(0, 9), b.substr(0, 9));
    EXPECT_NE(a[9], b[9]);
    EXPECT_NE(a, Base64Decode(EncryptWithKeyText("kotulkotum", "12_1_345_678_9")));
}

TEST(Rc6Cipher, DecryptStringRoundTrips)
{
    for (const std::string &text :
         {std::string("0_1_0_0_0"), std::string("12_1_345_678_-3"), std::string("\x00\xff\x80 binary", 10)}) {
        SCOPED_TRACE(text);
        const std::string encoded = EncryptWithKeyText(test::kCipherKey, text);
        Rc6Cipher reader;
        reader.InitStr(test::kCipherKey);
        EXPECT_EQ(reader.DecryptString(encoded), text);
    }
}

TEST(Rc6Cipher, CipherModeHasNoEffect)
{
    const std::string expected = EncryptWithKeyText(test::kCipherKey, kText);
    // Any mode set before InitStr gives the default output. Reset before decrypting puts the
    // chaining value back to the IV, so the same object reads its own output.
    for (TCipherMode mode : {cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR}) {
        SCOPED_TRACE(mode);
        Rc6Cipher cipher;
        cipher.CipherMode = mode;
        cipher.InitStr(test::kCipherKey);
        EXPECT_EQ(cipher.EncryptString(kText), expected);
        cipher.Reset();
        EXPECT_EQ(cipher.DecryptString(expected), kText);
    }
}

TEST(Rc6Cipher, SecondCallContinuesAndResetStartsOver)
{
    Rc6Cipher cipher;
    cipher.InitStr(test::kCipherKey);
    const std::string first = cipher.EncryptString(kText);
    const std::string second = cipher.EncryptString(kText);
    // The second call continues from the chaining value the first left, not from the IV.
    EXPECT_NE(second, first);

    // Continuing from CV is the same as one call over the text twice.
    const std::string joined = Base64Decode(EncryptWithKeyText(test::kCipherKey, std::string(kText) + kText));
    // The second call's bytes must equal the joined ciphertext after its first 14 bytes.
    EXPECT_EQ(Base64Decode(second), joined.substr(std::string(kText).size()));

    cipher.Reset();
    EXPECT_EQ(cipher.EncryptString(kText), first);
}

TEST(Rc6Cipher, InitTakesGivenIv)
{
    Rc6Block iv{};
    for (std::size_t i = 0; i < iv.size(); ++i)
        iv[i] = static_cast<std::uint8_t>(0xA0 + i);
    const std::string digest = Unhex(kSha512Abc);
    Rc6Cipher withIv;
    // The third argument replaces the encrypted zero block as the IV.
    withIv.Init(digest.data(), 512, &iv);
    EXPECT_EQ(withIv.IV(), iv);
    Rc6Cipher withoutIv;
    withoutIv.Init(digest.data(), 512);
    EXPECT_NE(withIv.EncryptString(kText), withoutIv.EncryptString(kText));
}

TEST(Rc6Cipher, InitRefusesBadKeySizes)
{
    const std::string key(256, 'k');
    // Refused sizes are zero, sizes not a multiple of 4, and sizes above 2048. The accepted ones
    // below are multiples of 4 from 4 to 2048; the 256-byte key holds exactly 2048 bits.
    for (std::size_t bits : {0, 1, 3, 6, 510, 2052, 4096}) {
        SCOPED_TRACE(bits);
        Rc6Cipher cipher;
        cipher.InitStr(test::kCipherKey);
        ExpectAgentError([&] { cipher.Init(key.data(), bits); }, kCipherErrorClass, "Invalid key size");
        // The old key was given up before the refusal.
        EXPECT_FALSE(cipher.Initialized());
    }
    for (std::size_t bits : {4, 12, 128, 512, 2048}) {
        SCOPED_TRACE(bits);
        Rc6Cipher cipher;
        EXPECT_NO_THROW(cipher.Init(key.data(), bits));
        EXPECT_TRUE(cipher.Initialized());
    }
}

TEST(Rc6Cipher, UseBeforeKeyOrAfterBurnIsRefused)
{
    Rc6Cipher fresh;
    Rc6Cipher burnt;
    burnt.InitStr(test::kCipherKey);
    burnt.Burn();
    // A cipher that was never keyed and a burnt one must both refuse every keyed call, Reset
    // included, with the cipher error class.
    for (Rc6Cipher *cipher : {&fresh, &burnt}) {
        EXPECT_FALSE(cipher->Initialized());
        ExpectAgentError([&] { (void)cipher->EncryptString(kText); }, kCipherErrorClass,
                         "Cipher not initialized");
        ExpectAgentError([&] { (void)cipher->DecryptString("QUJD"); }, kCipherErrorClass,
                         "Cipher not initialized");
        ExpectAgentError([&] { cipher->Reset(); }, kCipherErrorClass, "Cipher not initialized");
    }
    // A burnt cipher takes a key again and behaves like a new one.
    burnt.InitStr(test::kCipherKey);
    // After re-keying, the output matches a fresh cipher's, so no chaining state survives Burn.
    EXPECT_EQ(burnt.EncryptString(kText), EncryptWithKeyText(test::kCipherKey, kText));
}

TEST(Rc6Cipher, DecryptStringRefusesBadBase64)
{
    Rc6Cipher cipher;
    cipher.InitStr(test::kCipherKey);
    // Three characters are not a whole Base64 group; the refusal comes with the convert class, not
    // the cipher class.
    ExpectAgentError([&] { (void)cipher.DecryptString("QUJ"); }, kConvertErrorClass, "Invalid Base64 text");
}

} // namespace
} // namespace tulmo
