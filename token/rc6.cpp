/*
 * Implements the RC6 block transform on little-endian 32-bit words. Rc6ExpandKey turns key bytes
 * into the 44 round keys, which Rc6EncryptBlock and Rc6DecryptBlock then only read. Each block
 * call loads all four words before it stores any, which lets in and out be the same array. The key
 * schedule must run before either block call, and decryption undoes the steps of encryption in
 * exact reverse order.
 */
#include "token/rc6.h"

#include "platform/agent_error.h"
#include "token/secure_wipe.h"
#include "token/token_errors.h"

#include <algorithm>
#include <bit>

namespace tulmo {

namespace {

constexpr std::uint32_t kP32 = 0xB7E15163u;
constexpr std::uint32_t kQ32 = 0x9E3779B9u;

// Rotation counts are data-dependent; only their low five bits count.
std::uint32_t Rol(std::uint32_t value, std::uint32_t count) noexcept
{
    // Only the low five bits are used, so a count of 35 rotates by 3.
    return std::rotl(value, static_cast<int>(count & 31u));
}

std::uint32_t Ror(std::uint32_t value, std::uint32_t count) noexcept
{
    return std::rotr(value, static_cast<int>(count & 31u));
}

std::uint32_t LoadLe(const std::uint8_t *p) noexcept
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

void StoreLe(std::uint32_t v, std::uint8_t *p) noexcept
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// The quadratic function of each round: ROL(x * (2x + 1), 5).
std::uint32_t Mix(std::uint32_t x) noexcept
{
    return Rol(x * (2u * x + 1u), 5);
}

} // namespace

void Rc6ExpandKey(const std::uint8_t *key, std::size_t keyBytes, Rc6RoundKeys &roundKeys)
{
    if (keyBytes > kRc6MaxKeyBytes || (key == nullptr && keyBytes != 0))
        throw AgentError(kCipherErrorClass, "Invalid key size");

    // Key bytes are packed little-endian, four per word; bytes 01 02 03 04 05 become the words
    // 0x04030201 and 0x00000005.
    std::array<std::uint32_t, kRc6MaxKeyBytes / 4> words{};
    for (std::size_t k = 0; k < keyBytes; ++k)
        words[k / 4] |= std::uint32_t(key[k]) << (8 * (k % 4));
    // A key of no bytes still mixes one zero word, as the published schedule has it.
    const std::size_t wordCount = std::max<std::size_t>(1, (keyBytes + 3) / 4);

    roundKeys[0] = kP32;
    for (std::size_t i = 1; i < kRc6RoundKeyCount; ++i)
        roundKeys[i] = roundKeys[i - 1] + kQ32;

    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::size_t i = 0;
    std::size_t j = 0;
    // Three passes over the longer of the two arrays. A 64-byte key gives 16 words and 3 * 44 =
    // 132 steps.
    const std::size_t steps = 3 * std::max(wordCount, kRc6RoundKeyCount);
    for (std::size_t s = 0; s < steps; ++s) {
        a = roundKeys[i] = Rol(roundKeys[i] + a + b, 3);
        b = words[j] = Rol(words[j] + a + b, a + b);
        i = (i + 1) % kRc6RoundKeyCount;
        j = (j + 1) % wordCount;
    }
    WipeBytes(words.data(), sizeof(words), 0);
}

void Rc6EncryptBlock(const Rc6RoundKeys &s, const Rc6Block &in, Rc6Block &out) noexcept
{
    std::uint32_t a = LoadLe(&in[0]);
    std::uint32_t b = LoadLe(&in[4]);
    std::uint32_t c = LoadLe(&in[8]);
    std::uint32_t d = LoadLe(&in[12]);

    // This is pre-whitening with S[0] and S[1]. Round r then uses S[2r] and S[2r+1], and S[42] and
    // S[43] whiten the result at the end.
    b += s[0];
    d += s[1];
    for (int r = 1; r <= kRc6Rounds; ++r) {
        const std::uint32_t t = Mix(b);
        const std::uint32_t u = Mix(d);
        a = Rol(a ^ t, u) + s[2 * r];
        c = Rol(c ^ u, t) + s[2 * r + 1];
        const std::uint32_t oldA = a;
        a = b;
        b = c;
        c = d;
        d = oldA;
    }
    a += s[2 * kRc6Rounds + 2];
    c += s[2 * kRc6Rounds + 3];

    StoreLe(a, &out[0]);
    StoreLe(b, &out[4]);
    StoreLe(c, &out[8]);
    StoreLe(d, &out[12]);
}

void Rc6DecryptBlock(const Rc6RoundKeys &s, const Rc6Block &in, Rc6Block &out) noexcept
{
    std::uint32_t a = LoadLe(&in[0]);
    std::uint32_t b = LoadLe(&in[4]);
    std::uint32_t c = LoadLe(&in[8]);
    std::uint32_t d = LoadLe(&in[12]);

    c -= s[2 * kRc6Rounds + 3];
    a -= s[2 * kRc6Rounds + 2];
    // Each round first rotates the registers back, so b and d again hold the values the encryption
    // round read and t and u come out the same. Subtraction and right rotation then undo the
    // addition and left rotation.
    for (int r = kRc6Rounds; r >= 1; --r) {
        const std::uint32_t oldD = d;
        d = c;
        c = b;
        b = a;
        a = oldD;
        const std::uint32_t u = Mix(d);
        const std::uint32_t t = Mix(b);
        c = Ror(c - s[2 * r + 1], t) ^ u;
        a = Ror(a - s[2 * r], u) ^ t;
    }
    d -= s[1];
    b -= s[0];

    StoreLe(a, &out[0]);
    StoreLe(b, &out[4]);
    StoreLe(c, &out[8]);
    StoreLe(d, &out[12]);
}

} // namespace tulmo
