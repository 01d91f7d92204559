// UTF-8 inside the agent, UTF-16 at the Windows calls: the two conversions, for *_win.cpp only.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tulmo::platform {

// Two passes: the first call, with no output buffer, returns the number of UTF-16 units needed;
// the second writes into a string of exactly that size.
inline std::wstring ToUtf16(std::string_view text)
{
    // The conversion call fails on a zero length, so empty text returns early.
    if (text.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // A failed measurement gives size 0 and so an empty result.
    std::wstring out(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// Same measure-then-fill passes as ToUtf16, producing UTF-8 bytes.
inline std::string ToUtf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                            nullptr);
    return out;
}

// The system's text for an error code, without the line break it ends with.
inline std::string SystemErrorText(DWORD code)
{
    wchar_t *buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the
    // pointer passed, hence the cast of &buffer; LocalFree releases it.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : std::wstring();
    if (buffer != nullptr)
        LocalFree(buffer);
    // The message ends with a line break; trailing spaces are dropped too.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    // With no text, only the code is reported: 87 becomes "System error 87".
    if (text.empty())
        return "System error " + std::to_string(code);
    return ToUtf8(text);
}

} // namespace tulmo::platform
