// The program's SpoolClock: steady time and real sleeps. Holds nothing, so any thread may use it.
#pragma once

#include "jobs/cups_scheduler.h"

#include <chrono>
#include <thread>

namespace tulmo {

class SteadySpoolClock final : public SpoolClock {
public:
    std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

} // namespace tulmo
