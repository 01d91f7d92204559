// The poll timer as the poll cycle sees it. An interval of 0 never fires; setting the same
// interval or enabling an enabled timer changes nothing; a different interval on an enabled
// timer restarts its countdown.
#pragma once

#include <cstdint>

namespace tulmo {

class PollTimer {
public:
    virtual ~PollTimer() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setInterval(uint32_t ms) = 0;
    virtual uint32_t interval() const = 0;
};

} // namespace tulmo
