// Persian (U+06F0-U+06F9) and Arabic-Indic (U+0660-U+0669) digits as the ASCII digits they stand
// for: a shop's keyboard types them, and config.ini edited in Notepad keeps them.
#pragma once

#include <string>
#include <string_view>

namespace tulmo {

// utf8 with every Persian or Arabic-Indic digit replaced by its ASCII digit; all else unchanged.
[[nodiscard]] std::string WithAsciiDigits(std::string_view utf8);

} // namespace tulmo
