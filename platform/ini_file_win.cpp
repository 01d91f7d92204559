#include "platform/ini_file.h"

#include "platform/agent_error.h"
#include "platform/utf16_win.h"

#include <string_view>

namespace tulmo::platform {

namespace {

// The value buffer of the profile reader: at most 2047 characters of a value are seen.
constexpr DWORD kValueBufferSize = 2048;

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool hasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

std::string ReadIniString(const std::string &path, const std::string &section, const std::string &key,
                          const std::string &defaultValue)
{
    wchar_t buffer[kValueBufferSize];
    const DWORD n = GetPrivateProfileStringW(ToUtf16(section).c_str(), ToUtf16(key).c_str(),
                                             ToUtf16(defaultValue).c_str(), buffer, kValueBufferSize,
                                             ToUtf16(path).c_str());
    return ToUtf8(std::wstring_view(buffer, n));
}

void WriteIniString(const std::string &path, const std::string &section, const std::string &key,
                    const std::string &value)
{
    const AgentError failure("EIniFileException", "Unable to write to " + path);
    // The profile writer would take a line break, a "]" in a section or a "=" in a key as the
    // start of other sections or keys than the ones asked for.
    if (trimBlanks(section).empty() || trimBlanks(key).empty() || hasLineBreak(section) ||
        hasLineBreak(key) || hasLineBreak(value) || section.find(']') != std::string::npos ||
        key.find('=') != std::string::npos || trimBlanks(key).front() == '[' ||
        trimBlanks(key).front() == ';')
        throw failure;
    if (!WritePrivateProfileStringW(ToUtf16(section).c_str(), ToUtf16(key).c_str(), ToUtf16(value).c_str(),
                                    ToUtf16(path).c_str()))
        throw failure;
}

} // namespace tulmo::platform
