// Runs an outside program without a window, waits for it within a time-out and reports its exit
// code, logging every step. Used to run the PDF print tool.
#pragma once

#include "platform/log_sink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tulmo {

// True only when the program ended by itself within timeoutMs with exit code 0. exitCode is
// 4294967295 on every failure path. The program receives the arguments as separate items, never
// through a shell; the logged command line shows them quoted as the program would see them.
[[nodiscard]] bool RunProcessAndWait(LogSink &log, const std::string &executablePath,
                                     const std::vector<std::string> &arguments, uint32_t timeoutMs,
                                     uint32_t &exitCode);

} // namespace tulmo
