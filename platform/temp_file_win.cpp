/*
 * Creates and cleans up temporary files on Windows. TemporaryDirectory comes from GetTempPathW,
 * expanded to its long form. NewGuidText formats a CoCreateGuid value as text. RemoveLeftoverFiles
 * finds candidates with a wildcard search and rechecks each name. ExclusiveFile keeps a HANDLE
 * cast to intptr_t in m_handle. The move operations hand it over and leave the source at
 * kNoHandle, so only one holder closes it.
 */
#include "platform/temp_file.h"

#include "platform/agent_error.h"
#include "platform/utf16_win.h"

#include <objbase.h>

#include <cstdio>
#include <string_view>
#include <vector>

namespace tulmo::platform {

std::string TemporaryDirectory()
{
    wchar_t shortPath[MAX_PATH + 1];
    // GetTempPathW returns the length without the NUL, or the size it needs when the buffer is too
    // small. A value above MAX_PATH therefore means the path did not fit.
    const DWORD n = GetTempPathW(MAX_PATH + 1, shortPath);
    if (n == 0 || n > MAX_PATH)
        return ".";
    // The long form, as the temporary path may come in 8.3 names.
    std::wstring path(shortPath, n);
    // With a null buffer the call returns the size needed including the NUL. The second call
    // returns the length without it, so m < longSize marks success. On failure the short form is
    // kept.
    const DWORD longSize = GetLongPathNameW(shortPath, nullptr, 0);
    if (longSize > 0) {
        std::vector<wchar_t> longPath(longSize);
        const DWORD m = GetLongPathNameW(shortPath, longPath.data(), longSize);
        if (m > 0 && m < longSize)
            path.assign(longPath.data(), m);
    }
    // No trailing separator, except for a drive's root ("C:\").
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return ToUtf8(path);
}

std::string NewGuidText()
{
    GUID guid{};
    const HRESULT hr = CoCreateGuid(&guid);
    if (FAILED(hr))
        throw AgentError("EOSError", "No random data for a GUID: " + SystemErrorText(static_cast<DWORD>(hr)));
    char text[37];
    // Data1 prints as 8 digits and Data2 and Data3 as 4 each. Data4's 8 bytes split into 2 and 6
    // bytes, giving 8-4-4-4-12 upper-case digits. The 36 characters plus the NUL fill text
    // exactly.
    std::snprintf(text, sizeof text, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                  guid.Data4[7]);
    return text;
}

size_t RemoveLeftoverFiles(const std::string &prefix, const std::string &suffix)
{
    if (prefix.empty())
        return 0;
    // The folder is the user's own. The pattern also matches short 8.3 names, so each long name
    // is checked again exactly; links and junctions (reparse points) and folders stay.
    const std::wstring folder = ToUtf16(TemporaryDirectory()) + L"\\";
    const std::wstring widePrefix = ToUtf16(prefix);
    const std::wstring wideSuffix = ToUtf16(suffix);
    WIN32_FIND_DATAW found{};
    // FindExInfoBasic leaves out the short names, so cFileName is the long name checked below.
    const HANDLE search = FindFirstFileExW((folder + widePrefix + L"*" + wideSuffix).c_str(), FindExInfoBasic,
                                           &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    size_t removed = 0;
    do {
        const std::wstring_view name = found.cFileName;
        // With prefix "inv" and suffix "nv", the name "inv" matches both but is shorter than 5
        // characters, so it is skipped.
        if (name.size() < widePrefix.size() + wideSuffix.size() || !name.starts_with(widePrefix) ||
            !name.ends_with(wideSuffix))
            continue;
        // Reparse points cover symbolic links and junctions; these and folders are never deleted.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (DeleteFileW((folder + std::wstring(name)).c_str()))
            ++removed;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return removed;
}

ExclusiveFile ExclusiveFile::create(const std::string &path)
{
    // CREATE_NEW refuses an existing name, a link included; no sharing keeps the file ours while
    // it is written. The user's temporary folder gives the file its user-only access.
    const HANDLE h = CreateFileW(ToUtf16(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        throw AgentError("EFCreateError", "Cannot create file \"" + path + "\". " + SystemErrorText(error));
    }
    return ExclusiveFile(reinterpret_cast<intptr_t>(h));
}

ExclusiveFile::ExclusiveFile(ExclusiveFile &&other) noexcept : m_handle(other.m_handle)
{
    other.m_handle = kNoHandle;
}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    if (this != &other) {
        (void)close();
        m_handle = other.m_handle;
        other.m_handle = kNoHandle;
    }
    return *this;
}

ExclusiveFile::~ExclusiveFile()
{
    (void)close();
}

bool ExclusiveFile::write(const void *data, size_t size) noexcept
{
    if (!isOpen())
        return false;
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        // WriteFile takes a DWORD length, so a larger size is written in 1 GiB chunks. written ==
        // 0 counts as a failure so the loop cannot spin without progress.
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(m_handle), bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool ExclusiveFile::close() noexcept
{
    if (!isOpen())
        return true;
    const HANDLE h = reinterpret_cast<HANDLE>(m_handle);
    // m_handle is cleared first, so even a failed CloseHandle leaves nothing for the destructor to
    // close again.
    m_handle = kNoHandle;
    return CloseHandle(h) != 0;
}

} // namespace tulmo::platform
