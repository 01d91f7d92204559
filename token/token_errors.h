// Class names of the errors this folder raises, so callers and tests can tell them apart.
#pragma once

namespace tulmo {

// Misuse of the cipher: bad key size, use before a key, failed key derivation.
inline constexpr const char *kCipherErrorClass = "ECipherError";
// Text that is not valid hexadecimal or Base64.
inline constexpr const char *kConvertErrorClass = "EConvertError";

} // namespace tulmo
