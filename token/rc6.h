// The RC6-32/20/b block cipher as published by its authors: 32-bit words, 20 rounds, a 16-byte
// block and a key of 0 to 256 bytes. Only the raw block transform; modes live in Rc6Cipher.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tulmo {

inline constexpr std::size_t kRc6BlockBytes = 16;
inline constexpr int kRc6Rounds = 20;
inline constexpr std::size_t kRc6RoundKeyCount = 2 * kRc6Rounds + 4;
inline constexpr std::size_t kRc6MaxKeyBytes = 256;

using Rc6Block = std::array<std::uint8_t, kRc6BlockBytes>;
using Rc6RoundKeys = std::array<std::uint32_t, kRc6RoundKeyCount>;

// Key schedule: round keys S[0..43] from keyBytes bytes of key (at most kRc6MaxKeyBytes).
void Rc6ExpandKey(const std::uint8_t *key, std::size_t keyBytes, Rc6RoundKeys &roundKeys);

// One block each way; in and out may be the same block.
void Rc6EncryptBlock(const Rc6RoundKeys &roundKeys, const Rc6Block &in, Rc6Block &out) noexcept;
void Rc6DecryptBlock(const Rc6RoundKeys &roundKeys, const Rc6Block &in, Rc6Block &out) noexcept;

} // namespace tulmo
