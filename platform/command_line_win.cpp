#include "platform/command_line_win.h"

#include "platform/utf16_win.h"

namespace tulmo::platform {

namespace {

// One argument as the command-line parsers read it back: quoted when it is empty or holds a
// blank or a quote; a quote is escaped with a backslash, and the backslashes before a quote or
// the closing quote are doubled.
std::wstring QuoteArgument(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

} // namespace

std::wstring CommandLineOf(const std::string &program, const std::vector<std::string> &arguments)
{
    // The program's own name is read up to the closing quote without escapes; it is quoted even
    // without blanks.
    std::wstring commandLine = L"\"" + ToUtf16(program) + L"\"";
    for (const std::string &argument : arguments)
        commandLine += L' ' + QuoteArgument(ToUtf16(argument));
    return commandLine;
}

} // namespace tulmo::platform
