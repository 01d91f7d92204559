#include "platform/paths.h"

#include "platform/utf16_win.h"

#include <vector>

namespace tulmo::platform {

namespace {

// Opens path for reading its attributes only; a link is followed to its target, a folder opens too.
HANDLE OpenForAttributes(const std::string &path)
{
    return CreateFileW(ToUtf16(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

std::string ExecutableDirectory()
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0)
            return ".\\";
        if (n < buffer.size()) {
            const std::string path = ToUtf8(std::wstring_view(buffer.data(), n));
            const size_t cut = path.find_last_of("\\/");
            return cut == std::string::npos ? ".\\" : path.substr(0, cut + 1);
        }
        // A cut name: try again with more room (long paths).
        buffer.resize(buffer.size() * 2);
    }
}

std::string CurrentDirectory()
{
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    if (size == 0)
        return ".";
    std::vector<wchar_t> buffer(size);
    const DWORD n = GetCurrentDirectoryW(size, buffer.data());
    if (n == 0 || n >= size)
        return ".";
    return ToUtf8(std::wstring_view(buffer.data(), n));
}

std::string JoinPath(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    if (IsSeparator(dir.back()))
        return dir + name;
    return dir + '\\' + name;
}

bool PathExists(const std::string &path)
{
    const HANDLE h = OpenForAttributes(path);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

bool IsRegularFile(const std::string &path)
{
    const HANDLE h = OpenForAttributes(path);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int64_t FileSize(const std::string &path)
{
    const HANDLE h = OpenForAttributes(path);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size{};
    const bool ok = GetFileSizeEx(h, &size) != 0;
    CloseHandle(h);
    return ok ? static_cast<int64_t>(size.QuadPart) : -1;
}

bool RemoveFile(const std::string &path)
{
    return DeleteFileW(ToUtf16(path).c_str()) != 0;
}

bool CopyNewFile(const std::string &from, const std::string &to)
{
    // Fails when to exists; the copy is the system's own, whole or not at all.
    return CopyFileW(ToUtf16(from).c_str(), ToUtf16(to).c_str(), TRUE) != 0;
}

// One user per installation: what the installer put in its folder is the machine's configuration.
std::string SystemConfigFolder()
{
    return {};
}

// The installer puts the program in the user's own folder, so its files stay beside it.
std::optional<UserDataFolder> PrepareUserDataFolder()
{
    return std::nullopt;
}

} // namespace tulmo::platform
