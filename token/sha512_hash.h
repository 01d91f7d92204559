// SHA-512 (FIPS 180-4), the hash the string cipher derives its key with: libcrypto on Linux
// (sha512_hash_openssl.cpp), the system's CNG on Windows (sha512_hash_win.cpp).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace tulmo {

class Sha512Hash {
public:
    static constexpr std::size_t kHashSizeBits = 512;
    using Digest = std::array<std::uint8_t, kHashSizeBits / 8>;

    Sha512Hash();
    ~Sha512Hash();
    Sha512Hash(const Sha512Hash &) = delete;
    Sha512Hash &operator=(const Sha512Hash &) = delete;
    Sha512Hash(Sha512Hash &&other) noexcept;
    Sha512Hash &operator=(Sha512Hash &&other) noexcept;

    void Update(std::string_view bytes);
    // Writes the digest; the object can't take more data afterwards.
    void Final(Digest &digest);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tulmo
