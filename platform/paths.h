// File-system facts the agent needs: its own folder, the current folder, existence and size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tulmo::platform {

// Folder of the running executable, with a trailing separator.
std::string ExecutableDirectory();
// The process's current directory (no trailing separator unless it is the root).
std::string CurrentDirectory();
// A joined with B, adding a separator only when A doesn't end in one.
std::string JoinPath(const std::string &dir, const std::string &name);
// True when path names something that exists (a link counts as its target).
bool PathExists(const std::string &path);
// True when path names a regular file (a link counts as its target).
bool IsRegularFile(const std::string &path);
// Size in bytes, or -1 when it can't be read.
int64_t FileSize(const std::string &path);
// Deletes a file; false when it could not.
bool RemoveFile(const std::string &path);
// Copies the regular file from to the new file to; never replaces a file already at to and never
// leaves half a copy there. False when from can't be read or to can't be made.
bool CopyNewFile(const std::string &from, const std::string &to);

// The folder of the machine-wide config.ini an IT helper prepares once for a machine image
// (Linux: /etc/tulmo-printer-service, or $TULMO_SYSTEM_CONFIG_DIR when set); empty where there
// is none (Windows, where the installer's folder is the user's own).
std::string SystemConfigFolder();

// Where config.ini, the store and the support log live for a program installed where its users
// can't write (the Linux package under /usr): a folder per user, made on first use, whose store
// starts as a copy of the installation's empty one. Not set for a program run from anywhere else
// (a build's output, a copied folder) nor on Windows, where config.ini is in the current
// directory and the store beside the executable.
struct UserDataFolder {
    std::string folder;       // config.ini and the support log
    std::string databasePath; // the store, in that folder
};
std::optional<UserDataFolder> PrepareUserDataFolder();

} // namespace tulmo::platform
