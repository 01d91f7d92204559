#include "platform/single_instance.h"

#include "platform/utf16_win.h"

namespace tulmo::platform {

bool AcquireSingleInstance(const std::string &name)
{
    // A name without a namespace prefix lives in the session's own namespace: copies in other
    // sessions run side by side.
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, ToUtf16(name).c_str());
    if (mutex == nullptr)
        return true;
    // Only a live owner refuses the start: an abandoned mutex (a copy that died) or a failed
    // wait lets start-up go on.
    if (WaitForSingleObject(mutex, 0) == WAIT_TIMEOUT) {
        CloseHandle(mutex);
        return false;
    }
    // The handle stays open for the process's life; the system drops it when the process ends.
    return true;
}

} // namespace tulmo::platform
