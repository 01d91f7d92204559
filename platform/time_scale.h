// The agent's long waits (service time-outs, the print limit, the pause between printers, the
// token check's retries, the temporary invoice's life) pass through ScaledMs. A test build
// (CMake option TULMO_TEST_TIME_SCALE) divides them by the whole number in the environment
// variable TULMO_TIME_SCALE, so the tests that wait them out take seconds; every other build
// has the real times and never reads the variable.
#pragma once

#include <cstdint>

namespace tulmo::platform {

// The divisor in effect: 1 without the option, or when the variable is unset or not a whole
// number above 1.
[[nodiscard]] uint32_t TimeScale();

// ms divided by the time scale, but never below 200 ms (or ms itself when shorter): a wait cut
// much further would be outrun by a slow start of a program under Wine or the sanitizers.
[[nodiscard]] uint32_t ScaledMs(uint32_t ms);

} // namespace tulmo::platform
