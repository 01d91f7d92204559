/*
 * Reads and writes profile entries through the Windows profile functions, converting each UTF-8
 * argument to UTF-16 for the call and the value read back to UTF-8.
 */
#include "platform/ini_file.h"

#include "platform/agent_error.h"
#include "platform/ini_entry.h"
#include "platform/utf16_win.h"

#include <string_view>

namespace tulmo::platform {

namespace {

// The value buffer of the profile reader: at most 2047 characters of a value are seen.
constexpr DWORD kValueBufferSize = 2048;

} // namespace

std::string ReadIniString(const std::string &path, const std::string &section, const std::string &key,
                          const std::string &defaultValue)
{
    wchar_t buffer[kValueBufferSize];
    const DWORD n = GetPrivateProfileStringW(ToUtf16(section).c_str(), ToUtf16(key).c_str(),
                                             ToUtf16(defaultValue).c_str(), buffer, kValueBufferSize,
                                             ToUtf16(path).c_str());
    // n counts the characters copied without the terminator, so at most 2047 come back; a missing
    // key returns the default through the same buffer.
    return ToUtf8(std::wstring_view(buffer, n));
}

void WriteIniString(const std::string &path, const std::string &section, const std::string &key,
                    const std::string &value)
{
    const AgentError failure("EIniFileException", "Unable to write to " + path);
    // The entry is checked before the call, so no section or key other than the one asked for is
    // written.
    if (!IsWritableIniEntry(section, key, value))
        throw failure;
    if (!WritePrivateProfileStringW(ToUtf16(section).c_str(), ToUtf16(key).c_str(), ToUtf16(value).c_str(),
                                    ToUtf16(path).c_str()))
        throw failure;
}

} // namespace tulmo::platform
