// The POSIX steps behind PrepareUserDataFolder, apart so tests can give their own inputs.
#pragma once

#include <string>

namespace tulmo::platform {

// The program's folder in the user's XDG data folder: $XDG_DATA_HOME when it is an absolute path,
// else home/.local/share, with "tulmo-printer-service" added. Empty when neither is absolute.
std::string XdgDataFolder(const char *xdgDataHome, const char *home);
// True when the program in exeDir is the installed one: exeDir is installBinDir, links resolved.
bool IsInstalledProgram(const std::string &exeDir, const std::string &installBinDir);
// Makes folder with its missing parents (private to the user) and, when it holds no store yet,
// puts a copy of storeTemplate there as TulmoSrv.db. False when either failed.
bool MakeUserDataFolder(const std::string &folder, const std::string &storeTemplate);

} // namespace tulmo::platform
