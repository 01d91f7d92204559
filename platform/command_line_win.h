// A Windows command line that CommandLineToArgvW (and the C runtime) read back as these words.
#pragma once

#include <string>
#include <vector>

namespace tulmo::platform {

// The program is quoted as its own word; each argument is quoted only where it needs it.
std::wstring CommandLineOf(const std::string &program, const std::vector<std::string> &arguments);

} // namespace tulmo::platform
