// A pause that keeps the window alive: events (input, timers, hand-backs) are processed for the
// whole time, but the thread sleeps until one arrives instead of spinning a core.
#pragma once

namespace tulmo {

// ms <= 0 processes the pending events once.
void PumpDelay(double ms);

} // namespace tulmo
