// INI profile reading and writing with the semantics of the Windows profile functions:
// section and key names match without regard to case, a value is read into a 2048-character
// buffer (at most 2047 characters are seen).
#pragma once

#include <string>

namespace tulmo::platform {

// The value of [section] key, or defaultValue when the file, section or key is missing.
std::string readIniString(const std::string &path, const std::string &section, const std::string &key,
                          const std::string &defaultValue);

// Sets [section] key=value, creating the file and the section as needed.
// Throws AgentError("EIniFileException", "Unable to write to <path>") when it can't be written.
void writeIniString(const std::string &path, const std::string &section, const std::string &key,
                    const std::string &value);

} // namespace tulmo::platform
