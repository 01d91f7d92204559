// The local calendar time of a moment, for the dates and times people read (the support log,
// the count of jobs printed today).
#pragma once

#include <ctime>

namespace tulmo::platform {

[[nodiscard]] std::tm LocalTime(std::time_t moment);

} // namespace tulmo::platform
