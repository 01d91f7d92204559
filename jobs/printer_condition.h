// What the print system says of a printer now: whether it is there, stopped, and the reasons it
// gives (CUPS's printer-state-reasons keywords; the Windows spooler's status flags are worded
// with the same keywords). Blocks for a moment on the print system, so it is asked on a worker.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tulmo {

struct PrinterCondition {
    bool reached = true;  // false: the print system could not be asked (message says why)
    bool found = true;    // false: no such printer
    bool stopped = false; // paused, disabled
    bool accepting = true;
    std::vector<std::string> reasons; // "media-empty-error", "offline-report", "paused" ...
    std::string message;              // the print system's own words, if any
    int queuedJobs = -1;              // jobs its queue holds, not yet printed; -1: not told
};

class PrinterConditions {
public:
    virtual ~PrinterConditions() = default;
    // printer: a queue name, or empty for the default printer. May be called on any thread.
    [[nodiscard]] virtual PrinterCondition read(const std::string &printer) = 0;
};

// The platform's reader: the spooler's GetPrinter on Windows; on Linux CUPS (server as for the
// CUPS backend: empty for CUPS's own choice), except while the print tool is in toolDirectory and
// prints instead (its printers are not CUPS's): then nothing is read.
[[nodiscard]] std::unique_ptr<PrinterConditions> MakePrinterConditions(std::string toolDirectory,
                                                                       std::string server = {});

} // namespace tulmo
