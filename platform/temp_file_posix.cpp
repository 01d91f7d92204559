/*
 * Creates and cleans up temporary files on POSIX. TemporaryDirectory comes from TMPDIR, and
 * NewGuidText draws 16 bytes from getrandom. RemoveLeftoverFiles sweeps the folder through
 * descriptor-relative calls. ExclusiveFile keeps one descriptor in m_handle, opened with O_EXCL.
 * The move operations hand the descriptor over and leave the source at kNoHandle, so only one
 * holder ever closes it.
 */
#include "platform/temp_file.h"

#include "platform/agent_error.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tulmo::platform {

std::string TemporaryDirectory()
{
    const char *env = std::getenv("TMPDIR");
    std::string dir = (env != nullptr && env[0] != '\0') ? env : "/tmp";
    // Trimming keeps a later join with '/' from producing "//"; "/" itself is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::string NewGuidText()
{
    unsigned char bytes[16];
    size_t filled = 0;
    while (filled < sizeof bytes) {
        // getrandom may return fewer bytes than asked, so the loop gathers until all 16 are
        // filled. EINTR is retried and other errors throw.
        const ssize_t n = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw AgentError("EOSError", std::string("No random data for a GUID: ") + std::strerror(errno));
        }
        filled += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant

    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    // Dashes go before bytes 4, 6, 8 and 10, giving groups of 8-4-4-4-12 digits. Each byte becomes
    // two digits, high nibble first: 0x4A gives "4A". That makes 32 digits and 4 dashes, the 36
    // reserved.
    for (size_t i = 0; i < sizeof bytes; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

size_t RemoveLeftoverFiles(const std::string &prefix, const std::string &suffix)
{
    if (prefix.empty())
        return 0;
    // Everything is done relative to the folder's descriptor, and each name is looked at without
    // following it, so a link never leads the deletion elsewhere.
    const int folder = open(TemporaryDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    // closedir also closes the descriptor fdopendir took. A duplicate is therefore listed, and
    // folder stays open for fstatat and unlinkat until it is closed on its own.
    const int listing = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR *entries = listing >= 0 ? fdopendir(listing) : nullptr;
    if (entries == nullptr) {
        if (listing >= 0)
            ::close(listing);
        ::close(folder);
        return 0;
    }
    // The effective uid is the owner of files this process creates.
    const uid_t me = geteuid();
    size_t removed = 0;
    while (const dirent *entry = readdir(entries)) {
        const std::string_view name = entry->d_name;
        // The length check stops prefix and suffix from sharing characters. With prefix "inv" and
        // suffix "nv", the name "inv" passes both starts_with and ends_with but is shorter than 5,
        // so it is skipped.
        if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            continue;
        struct stat st {};
        if (fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != me)
            continue;
        if (unlinkat(folder, entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(entries);
    ::close(folder);
    return removed;
}

ExclusiveFile ExclusiveFile::create(const std::string &path)
{
    int fd;
    do {
        // O_EXCL with O_NOFOLLOW refuses any existing name, a dangling link included. Only EINTR
        // is retried.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throw AgentError("EFCreateError", "Cannot create file \"" + path + "\". " + std::strerror(errno));
    return ExclusiveFile(fd);
}

ExclusiveFile::ExclusiveFile(ExclusiveFile &&other) noexcept : m_handle(other.m_handle)
{
    other.m_handle = kNoHandle;
}

ExclusiveFile &ExclusiveFile::operator=(ExclusiveFile &&other) noexcept
{
    // Without this check a self-move would close the descriptor and then keep the closed value.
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
        const ssize_t n = ::write(static_cast<int>(m_handle), bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // write may store fewer bytes than asked; the rest goes in the next round.
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ExclusiveFile::close() noexcept
{
    if (!isOpen())
        return true;
    const int fd = static_cast<int>(m_handle);
    // m_handle is cleared first, so even a failed close leaves nothing for the destructor to close
    // again.
    m_handle = kNoHandle;
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    return ::close(fd) == 0;
}

} // namespace tulmo::platform
