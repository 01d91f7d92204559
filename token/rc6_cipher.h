// The RC6 cipher object behind the invoice token: key set-up from a key text or raw key bytes,
// and string encryption as CFB-8 from the IV E_K(0^128), armoured in Base64. Made for one use;
// its key material is wiped when it is burnt or destroyed.
#pragma once

#include "token/rc6.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tulmo {

// Chaining mode setting. Kept for the sake of callers that set it; the string operations
// always run CFB-8 and never read it.
enum TCipherMode : int { cmCBC = 0, cmCFB8bit, cmCFBblock, cmOFB, cmCTR };

// Hash used to turn a key text into key bytes.
enum class HashKind { Sha512 };

class Rc6Cipher {
public:
    static constexpr std::size_t kBlockSizeBits = 128;
    static constexpr std::size_t kMaxKeySizeBits = 2048;

    TCipherMode CipherMode = cmCBC;

    Rc6Cipher() = default;
    ~Rc6Cipher();
    Rc6Cipher(const Rc6Cipher &) = delete;
    Rc6Cipher &operator=(const Rc6Cipher &) = delete;

    // Key = hash of the key bytes, cut to the smaller of the hash size and kMaxKeySizeBits.
    // Any failure is raised as "Unable to allocate sufficient memory for hash digest".
    void InitStr(std::string_view key, HashKind hash = HashKind::Sha512);

    // Key from the first sizeBits / 8 bytes of key. sizeBits must be a positive multiple of 4 up
    // to kMaxKeySizeBits ("Invalid key size"). Without iv, IV = E_K(0^128). CV starts at IV.
    void Init(const void *key, std::size_t sizeBits, const Rc6Block *iv = nullptr);

    // CFB-8 over the bytes from the current CV (no Reset first), then Base64.
    [[nodiscard]] std::string EncryptString(std::string_view text);
    // Base64 decoding, then CFB-8 decryption from the current CV. Bad Base64 throws EConvertError.
    [[nodiscard]] std::string DecryptString(std::string_view base64);

    // CV := IV.
    void Reset();
    // Wipes the key material and forgets the key.
    void Burn() noexcept;

    [[nodiscard]] bool Initialized() const noexcept { return m_initialized; }
    [[nodiscard]] const Rc6Block &IV() const noexcept { return m_iv; }

private:
    void RequireInitialized() const;
    // Next key-stream byte of CFB-8; shifts feedback into CV.
    [[nodiscard]] std::uint8_t KeyStreamByte();
    void Feedback(std::uint8_t cipherByte) noexcept;

    bool m_initialized = false;
    Rc6Block m_iv{};
    Rc6Block m_cv{};
    Rc6RoundKeys m_keyData{};
};

} // namespace tulmo
