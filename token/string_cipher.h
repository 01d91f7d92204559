// The one call the rest of the agent makes into the cipher: encrypt a text under a key text.
#pragma once

#include <string>
#include <string_view>

namespace tulmo {

// Base64 of the RC6 CFB-8 encryption of the single-byte form of text, under the SHA-512 of the
// single-byte form of key. Never throws: any failure gives the empty text.
[[nodiscard]] std::string EncryptText(std::string_view text, std::string_view key) noexcept;

} // namespace tulmo
