// One running copy per user session. The lock is held for the life of the process and the
// operating system drops it when the process ends, so a crashed copy never blocks the next one.
#pragma once

#include <string>

namespace tulmo::platform {

// Takes the named lock. Returns false only when another live copy in this session holds it;
// any other failure lets start-up go on (returns true).
bool AcquireSingleInstance(const std::string &name);

} // namespace tulmo::platform
