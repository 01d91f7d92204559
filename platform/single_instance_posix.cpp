#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tulmo::platform {

namespace {

std::string lockPath(const std::string &name)
{
    // A name is a single file name; a separator in it must not reach another folder.
    std::string fileName = name;
    for (char &c : fileName)
        if (c == '/')
            c = '_';
    const char *runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    if (runtimeDir != nullptr && runtimeDir[0] == '/')
        return std::string(runtimeDir) + '/' + fileName;
    return "/tmp/" + fileName + '-' + std::to_string(getuid());
}

} // namespace

bool AcquireSingleInstance(const std::string &name)
{
    const std::string path = lockPath(name);
    // O_NOFOLLOW: in a shared /tmp another user could plant a link; O_CLOEXEC: the print tool
    // and other children must not keep the lock alive after the agent ends.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != getuid() || !S_ISREG(st.st_mode)) {
        // Someone else's file is no proof that a copy of ours runs; don't let it block start-up.
        close(fd);
        return true;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        close(fd);
        return !heldElsewhere;
    }
    // The descriptor stays open for the process's life: closing it would drop the lock.
    return true;
}

} // namespace tulmo::platform
