/*
 * Wraps the RC6 block transform in a byte-wise CFB-8 stream. Init expands the key and sets IV and
 * CV. Each string byte is XORed with the first byte of E_K(CV), and the ciphertext byte is then
 * shifted into CV. Encryption and decryption therefore agree only when both start from the same
 * CV, which Init and Reset give. Burn overwrites the round keys, IV and CV with 0xFF and marks the
 * object uninitialized, after which the string calls throw.
 */
#include "token/rc6_cipher.h"

#include "platform/agent_error.h"
#include "token/base64.h"
#include "token/secure_wipe.h"
#include "token/sha512_hash.h"
#include "token/token_errors.h"

#include <algorithm>
#include <cstring>

namespace tulmo {

namespace {

constexpr std::uint8_t kBurnFill = 0xFF;

// Wipes a digest buffer on every way out of the key set-up.
class DigestGuard {
public:
    explicit DigestGuard(Sha512Hash::Digest &digest) : m_digest(digest) {}
    ~DigestGuard() { WipeBytes(m_digest.data(), m_digest.size(), kBurnFill); }
    DigestGuard(const DigestGuard &) = delete;
    DigestGuard &operator=(const DigestGuard &) = delete;

private:
    Sha512Hash::Digest &m_digest;
};

} // namespace

Rc6Cipher::~Rc6Cipher()
{
    Burn();
}

void Rc6Cipher::InitStr(std::string_view key, HashKind hash)
{
    if (m_initialized)
        Burn();
    Sha512Hash::Digest digest{};
    DigestGuard guard(digest);
    // Any exception from hashing or from Init, "Invalid key size" included, leaves as the single
    // memory message below.
    try {
        switch (hash) {
        case HashKind::Sha512: {
            Sha512Hash hasher;
            hasher.Update(key);
            hasher.Final(digest);
            break;
        }
        }
        // With SHA-512 the key is min(2048, 512) = 512 bits, so all 64 digest bytes are used.
        Init(digest.data(), std::min(kMaxKeySizeBits, Sha512Hash::kHashSizeBits));
    } catch (...) {
        throw AgentError(kCipherErrorClass, "Unable to allocate sufficient memory for hash digest");
    }
}

void Rc6Cipher::Init(const void *key, std::size_t sizeBits, const Rc6Block *iv)
{
    // Re-keying wipes the old key first; if validation then throws, the object stays
    // uninitialized.
    if (m_initialized)
        Burn();
    if (sizeBits == 0 || sizeBits % 4 != 0 || sizeBits > kMaxKeySizeBits || key == nullptr)
        throw AgentError(kCipherErrorClass, "Invalid key size");

    Rc6ExpandKey(static_cast<const std::uint8_t *>(key), sizeBits / 8, m_keyData);
    if (iv != nullptr) {
        m_iv = *iv;
    } else {
        // Without a given IV, the IV is the encryption of an all-zero block under the new key, so
        // it depends only on the key.
        m_iv.fill(0);
        Rc6EncryptBlock(m_keyData, m_iv, m_iv);
    }
    m_cv = m_iv;
    m_initialized = true;
}

std::string Rc6Cipher::EncryptString(std::string_view text)
{
    RequireInitialized();
    std::string out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ KeyStreamByte());
        Feedback(c);
        out[i] = static_cast<char>(c);
    }
    return Base64Encode(out);
}

std::string Rc6Cipher::DecryptString(std::string_view base64)
{
    RequireInitialized();
    std::string out = Base64Decode(base64);
    for (char &ch : out) {
        // The ciphertext byte is kept before it is overwritten, since CFB feeds ciphertext back in
        // both directions.
        const auto c = static_cast<std::uint8_t>(ch);
        ch = static_cast<char>(c ^ KeyStreamByte());
        Feedback(c);
    }
    return out;
}

void Rc6Cipher::Reset()
{
    RequireInitialized();
    m_cv = m_iv;
}

void Rc6Cipher::Burn() noexcept
{
    WipeBytes(m_keyData.data(), sizeof(m_keyData), kBurnFill);
    WipeBytes(m_iv.data(), m_iv.size(), kBurnFill);
    WipeBytes(m_cv.data(), m_cv.size(), kBurnFill);
    m_initialized = false;
}

void Rc6Cipher::RequireInitialized() const
{
    if (!m_initialized)
        throw AgentError(kCipherErrorClass, "Cipher not initialized");
}

std::uint8_t Rc6Cipher::KeyStreamByte()
{
    Rc6Block block;
    Rc6EncryptBlock(m_keyData, m_cv, block);
    const std::uint8_t first = block[0];
    WipeBytes(block.data(), block.size(), kBurnFill);
    return first;
}

void Rc6Cipher::Feedback(std::uint8_t cipherByte) noexcept
{
    std::memmove(m_cv.data(), m_cv.data() + 1, m_cv.size() - 1);
    m_cv.back() = cipherByte;
}

} // namespace tulmo
