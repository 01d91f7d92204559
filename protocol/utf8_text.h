// Turning bytes that claim to be UTF-8 into valid UTF-8 text, as replies are read.
#pragma once

#include <string>
#include <string_view>

namespace tulmo {

// The bytes with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed
// subpart (the usual Unicode practice), so "\xE2\x82" gives one U+FFFD and "\xFF\xFF" two.
std::string RepairUtf8(std::string_view bytes);

} // namespace tulmo
