// INI profile reading and writing with the semantics of the Windows profile functions:
// section and key names match without regard to case, a value is read into a 2048-character
// buffer (at most 2047 characters are seen). A file in UTF-8 (with or without a byte order mark)
// or in UTF-16 with a byte order mark is read as text. Only a regular file of at most 1 MiB is
// read; anything else (a FIFO, a device, a larger file) reads as missing.
#pragma once

#include <string>

namespace tulmo::platform {

// The value of [section] key, or defaultValue when the file, section or key is missing or the
// file can't be read.
std::string ReadIniString(const std::string &path, const std::string &section, const std::string &key,
                          const std::string &defaultValue);

// Sets [section] key=value, creating the file and the section as needed; an existing file keeps
// its encoding.
// Throws AgentError("EIniFileException", "Unable to write to <path>") when it can't be written.
void WriteIniString(const std::string &path, const std::string &section, const std::string &key,
                    const std::string &value);

} // namespace tulmo::platform
