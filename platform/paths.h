// File-system facts the agent needs: its own folder, the current folder, existence and size.
#pragma once

#include <cstdint>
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

} // namespace tulmo::platform
