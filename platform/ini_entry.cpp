/*
 * Checks one section, key and value against the line shapes an INI reader splits on, before either
 * platform's writer stores them. Blanks and tabs are trimmed only for the emptiness and
 * first-character tests.
 */
#include "platform/ini_entry.h"

#include <string_view>

namespace tulmo::platform {

namespace {

std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

bool IsWritableIniEntry(const std::string &section, const std::string &key, const std::string &value)
{
    const std::string_view trimmedKey = TrimBlanks(key);
    // Example: the key " ;x" trims to ";x" and is refused, since it would read back as a comment.
    return !TrimBlanks(section).empty() && !trimmedKey.empty() && !HasLineBreak(section) &&
           !HasLineBreak(key) && !HasLineBreak(value) && section.find(']') == std::string::npos &&
           key.find('=') == std::string::npos && trimmedKey.front() != '[' && trimmedKey.front() != ';';
}

} // namespace tulmo::platform
