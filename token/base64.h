// Base64 armour (RFC 4648 section 4: standard alphabet, "=" padding, no line breaks).
#pragma once

#include <string>
#include <string_view>

namespace tulmo {

// 4 * ceil(n / 3) characters for n bytes.
[[nodiscard]] std::string Base64Encode(std::string_view bytes);

// Strict inverse of Base64Encode; throws AgentError (EConvertError) on anything else.
[[nodiscard]] std::string Base64Decode(std::string_view text);

} // namespace tulmo
