/*
 * Finds the program's folders and prepares the user's data folder on POSIX systems, and offers
 * small stat-based checks on paths. PrepareUserDataFolder is the main path: when the running
 * executable resolves to the install bin folder, it picks the XDG data folder, creates it with
 * private permissions, and copies the store template there if no store exists yet. It then changes
 * into that folder. File copies go through CopyIntoPlace, which writes a side file named with the
 * process id and then links it to the target. The target therefore either appears complete or does
 * not appear at all.
 */
#include "platform/paths_posix.h"
#include "platform/paths.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace tulmo::platform {

std::string ExecutableDirectory()
{
    // readlink adds no terminating NUL and returns how many bytes it stored. A result that fills
    // the whole buffer may be cut off, so only n strictly below the size is accepted. Otherwise
    // the buffer doubles (PATH_MAX 4096 becomes 8192) and the read repeats.
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return "./";
        if (static_cast<size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<size_t>(n));
            // Keeps the trailing slash: "/opt/t/bin/agent" gives "/opt/t/bin/". For a name without
            // '/', rfind returns npos, npos + 1 wraps to 0, and the result is an empty string.
            return path.substr(0, path.rfind('/') + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string CurrentDirectory()
{
    std::vector<char> buffer(PATH_MAX);
    // getcwd fails with ERANGE only when the buffer is too small, and that case doubles it. Any
    // other error gives ".".
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return ".";
        buffer.resize(buffer.size() * 2);
    }
    // On success getcwd ends the path with a NUL, so the string stops at the path's end rather
    // than at the buffer's end.
    return buffer.data();
}

// Adds '/' only when dir lacks one: "a" and "b" give "a/b", and so do "a/" and "b". An empty dir
// returns name unchanged.
std::string JoinPath(const std::string &dir, const std::string &name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '/')
        return dir + name;
    return dir + '/' + name;
}

bool PathExists(const std::string &path)
{
    struct stat st {};
    // stat follows links, so a link whose target is missing counts as absent.
    return stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileSize(const std::string &path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool RemoveFile(const std::string &path)
{
    // unlink removes a name, not a folder; a folder gives false.
    return unlink(path.c_str()) == 0;
}

namespace {

constexpr const char *kStoreName = "TulmoSrv.db";

std::string WithoutTrailingSlashes(std::string path)
{
    // Stops at one character so the root stays a path: "/a//" gives "/a", while "/" stays "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string RealPath(const std::string &path)
{
    // realpath with a null buffer returns a malloc'd string, which free releases here. A path that
    // cannot be resolved gives an empty string.
    const std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), &free);
    return real ? std::string(real.get()) : std::string();
}

bool IsDirectory(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with mode 0700 for each folder it makes.
bool MakeFolders(const std::string &path)
{
    // Starts searching after the first character, so a leading '/' never yields an empty part. For
    // "/a/b" it makes "/a", then the whole "/a/b" once cut is npos. EEXIST counts as success so
    // existing parents pass. The final IsDirectory check rejects a name that already exists as a
    // file.
    for (size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
        const std::string part = path.substr(0, cut);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (cut == std::string::npos)
            break;
    }
    return IsDirectory(path);
}

// Owns one descriptor and closes it when destroyed, so every early return in CopyIntoPlace
// releases it. Copying is deleted so no descriptor is closed twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Returns on end of input (read gives 0) only after fsync, so the data is on disk before the link
// makes it visible. The inner loop repeats because write may store fewer bytes than asked. EINTR
// retries both calls.
bool CopyContents(int from, int to)
{
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return fsync(to) == 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return false;
            done += w;
        }
    }
}

// The copy is written under a name of its own and linked into place, which never replaces a
// file that is already there and never leaves a half-written one under the file's name.
bool CopyIntoPlace(const std::string &source, const std::string &target, bool existingWins)
{
    struct stat st {};
    // O_NONBLOCK keeps open from hanging on a FIFO. The fstat check then tests the file actually
    // opened, not the name, and only a regular file passes.
    const FileDescriptor from(open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (from.get() < 0 || fstat(from.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The pid in the side name keeps concurrent processes apart. A leftover from an earlier
    // process with the same pid is removed first, since O_EXCL would refuse it.
    const std::string part = target + ".part-" + std::to_string(getpid());
    unlink(part.c_str());
    bool ok = false;
    {
        // The inner scope closes the side file before it is linked.
        const FileDescriptor to(open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (to.get() < 0)
            return false;
        ok = CopyContents(from.get(), to.get());
    }
    // link fails with EEXIST when the target exists. With existingWins that still counts as
    // success, while the existing file is kept. In every case the side name is removed afterwards.
    ok = ok && (link(part.c_str(), target.c_str()) == 0 || (existingWins && errno == EEXIST));
    unlink(part.c_str());
    return ok;
}

bool CopyStoreTemplate(const std::string &storeTemplate, const std::string &store)
{
    // A store that appears between the caller's PathExists check and the link is kept, and the
    // call reports success.
    return CopyIntoPlace(storeTemplate, store, true);
}

} // namespace

bool CopyNewFile(const std::string &from, const std::string &to)
{
    // An existing to makes the call fail and is left untouched.
    return CopyIntoPlace(from, to, false);
}

std::string SystemConfigFolder()
{
    const char *folder = getenv("TULMO_SYSTEM_CONFIG_DIR");
    // An empty variable counts as unset and falls back to the build-time macro.
    return folder && *folder ? folder : TULMO_SYSTEM_CONFIG_DIR;
}

std::string XdgDataFolder(const char *xdgDataHome, const char *home)
{
    std::string base;
    // Only absolute values count; a relative XDG_DATA_HOME falls back to home. With no
    // XDG_DATA_HOME and home "/home/u", the result is
    // "/home/u/.local/share/tulmo-printer-service".
    if (xdgDataHome && xdgDataHome[0] == '/')
        base = xdgDataHome;
    else if (home && home[0] == '/')
        base = JoinPath(home, ".local/share");
    else
        return {};
    return JoinPath(base, "tulmo-printer-service");
}

bool IsInstalledProgram(const std::string &exeDir, const std::string &installBinDir)
{
    const std::string installed = RealPath(installBinDir);
    // Both sides are resolved, so links and relative forms compare equal. An install folder that
    // cannot be resolved means the program is not the installed one.
    return !installed.empty() && RealPath(exeDir) == WithoutTrailingSlashes(installed);
}

bool MakeUserDataFolder(const std::string &folder, const std::string &storeTemplate)
{
    if (!MakeFolders(folder))
        return false;
    const std::string store = JoinPath(folder, kStoreName);
    // An existing store is never overwritten; the template is copied only when the store is
    // missing.
    return PathExists(store) || CopyStoreTemplate(storeTemplate, store);
}

std::optional<UserDataFolder> PrepareUserDataFolder()
{
    // A program run from any other folder gets no user data folder.
    if (!IsInstalledProgram(ExecutableDirectory(), TULMO_INSTALL_BINDIR))
        return std::nullopt;
    const char *home = getenv("HOME");
    // When HOME is unset or empty, the password database supplies the home folder.
    if (!home || !*home) {
        const passwd *user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    UserDataFolder places;
    places.folder = XdgDataFolder(getenv("XDG_DATA_HOME"), home);
    if (places.folder.empty())
        return std::nullopt;
    places.databasePath = JoinPath(places.folder, kStoreName);
    // A folder that can't be made shows up where the files are used: writing config.ini fails
    // with its path, opening the store ends the program with the database message.
    (void)MakeUserDataFolder(places.folder, JoinPath(TULMO_INSTALL_SHARED_DIR, kStoreName));
    // As the current directory it also anchors a relative path in config.ini (CaFile), as it does
    // where config.ini is read from the current directory. Should that fail, config.ini and the
    // store are still found by their full paths.
    const int changed = chdir(places.folder.c_str());
    (void)changed;
    return places;
}

} // namespace tulmo::platform
