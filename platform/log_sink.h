// The activity log as the GUI-free code sees it. The main window implements it; tests record lines.
#pragma once

#include <string>

namespace tulmo {

class LogSink {
public:
    virtual ~LogSink() = default;
    // Gated by the showLog setting; may be called from any thread; never fails.
    virtual void addLog(const std::string &line) = 0;
    // Written whatever showLog says; main thread only (the print confirmation line).
    virtual void appendDirect(const std::string &line) = 0;
};

} // namespace tulmo
