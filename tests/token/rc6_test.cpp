/*
 * Tests the RC6 block functions on their own. Published vectors for 128-, 192- and 256-bit keys
 * must encrypt and decrypt exactly, also with input and output in one block. Key expansion must
 * accept keys from empty up to kRc6MaxKeyBytes and refuse one byte more with the cipher error
 * class.
 */
#include "token/rc6.h"

#include "tests/token/token_test_support.h"
#include "token/token_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace tulmo {
namespace {

using test::Unhex;

// Lines copied verbatim from /work/shared/vectors/rc6-published.txt (key, plaintext, ciphertext).
constexpr const char *kPublishedVectors = R"(
00000000000000000000000000000000 00000000000000000000000000000000 8fc3a53656b1f778c129df4e9848a41e
0123456789abcdef0112233445566778 02132435465768798a9bacbdcedfe0f1 524e192f4715c6231f51f6367ea43f18
000000000000000000000000000000000000000000000000 00000000000000000000000000000000 6cd61bcb190b30384e8a3f168690ae82
0123456789abcdef0112233445566778899aabbccddeeff0 02132435465768798a9bacbdcedfe0f1 688329d019e505041e52e92af95291d4
0000000000000000000000000000000000000000000000000000000000000000 00000000000000000000000000000000 8f5fbd0510d15fa893fa3fda6e857ec2
0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe 02132435465768798a9bacbdcedfe0f1 c8241816f0d7e48920ad16a1674e5d48
)";

// One parsed vector: key bytes of any length, one plaintext block, and the ciphertext it must
// encrypt to.
struct Vector {
    std::string key;
    Rc6Block plain;
    Rc6Block cipher;
};

// Copies at most one block of bytes. A wrong length fails the test but still returns a block,
// zero-filled when short, so parsing carries on.
Rc6Block ToBlock(const std::string &bytes)
{
    Rc6Block block{};
    EXPECT_EQ(bytes.size(), block.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
    return block;
}

std::vector<Vector> PublishedVectors()
{
    std::vector<Vector> out;
    // Reads whitespace-separated triples of hex fields; >> skips the raw string's leading and
    // trailing newlines.
    std::istringstream in(kPublishedVectors);
    std::string key, plain, cipher;
    // The loop stops at the first incomplete triple, so a stray field is dropped silently; the
    // count check in the first test catches lost lines.
    while (in >> key >> plain >> cipher)
        out.push_back({Unhex(key), ToBlock(Unhex(plain)), ToBlock(Unhex(cipher))});
    return out;
}

// The size is given in bytes here, unlike Rc6Cipher::Init, which takes bits.
Rc6RoundKeys Expand(const std::string &key)
{
    Rc6RoundKeys keys{};
    Rc6ExpandKey(reinterpret_cast<const std::uint8_t *>(key.data()), key.size(), keys);
    return keys;
}

TEST(Rc6, PublishedVectorsEncryptAndDecrypt)
{
    const auto vectors = PublishedVectors();
    ASSERT_EQ(vectors.size(), 6u);
    for (const auto &v : vectors) {
        // Traces by key size in bits: 128, 192 or 256.
        SCOPED_TRACE(v.key.size() * 8);
        const Rc6RoundKeys keys = Expand(v.key);
        Rc6Block out{};
        Rc6EncryptBlock(keys, v.plain, out);
        EXPECT_EQ(out, v.cipher);
        // The input is v.cipher, not out, so decryption is checked apart from the encryption
        // result it overwrites.
        Rc6DecryptBlock(keys, v.cipher, out);
        EXPECT_EQ(out, v.plain);
    }
}

TEST(Rc6, WorksInPlace)
{
    // Input and output are one block here, so each function must read all of its input before
    // writing.
    const auto v = PublishedVectors().at(1);
    const Rc6RoundKeys keys = Expand(v.key);
    Rc6Block block = v.plain;
    Rc6EncryptBlock(keys, block, block);
    EXPECT_EQ(block, v.cipher);
    Rc6DecryptBlock(keys, block, block);
    EXPECT_EQ(block, v.plain);
}

TEST(Rc6, LongAndEmptyKeysRoundTrip)
{
    // The agent's key is 64 bytes; the schedule must also take the longest and the empty key.
    const Rc6Block plain = PublishedVectors().at(1).plain;
    // Sizes 0 and 1 are the schedule's smallest keys, 64 is the SHA-512 digest length the string
    // cipher uses, and kRc6MaxKeyBytes is the top.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(64), kRc6MaxKeyBytes}) {
        SCOPED_TRACE(size);
        std::string key(size, '\0');
        // Bytes 1, 8, 15 and so on, so no key is all zeros; the char cast wraps past 255.
        for (std::size_t i = 0; i < size; ++i)
            key[i] = static_cast<char>(i * 7 + 1);
        const Rc6RoundKeys keys = Expand(key);
        Rc6Block enc{}, dec{};
        Rc6EncryptBlock(keys, plain, enc);
        // The ciphertext must differ from the plaintext, a basic sign that the key took effect.
        EXPECT_NE(enc, plain);
        Rc6DecryptBlock(keys, enc, dec);
        EXPECT_EQ(dec, plain);
    }
}

TEST(Rc6, RefusesKeyLongerThanMaximum)
{
    // One byte over the maximum gets the same message Init gives for bad bit sizes.
    const std::string key(kRc6MaxKeyBytes + 1, 'k');
    Rc6RoundKeys keys{};
    test::ExpectAgentError(
        [&] { Rc6ExpandKey(reinterpret_cast<const std::uint8_t *>(key.data()), key.size(), keys); },
        kCipherErrorClass, "Invalid key size");
}

} // namespace
} // namespace tulmo
