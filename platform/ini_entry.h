// What may be written into config.ini as one entry, on every platform.
#pragma once

#include <string>

namespace tulmo::platform {

// False when writing the entry would make other sections or keys than the ones asked for: a
// blank section or key, a line break anywhere, a "]" in the section, a "=" in the key, or a key
// that reads as a section or a comment.
[[nodiscard]] bool IsWritableIniEntry(const std::string &section, const std::string &key,
                                      const std::string &value);

} // namespace tulmo::platform
