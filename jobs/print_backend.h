// The last step of printing an invoice: a downloaded PDF onto a printer. The print tool beside the
// executable does it on every platform (print_tool_backend); on Linux, without that tool, CUPS
// does (cups_backend).
#pragma once

#include "jobs/store/spooled_print.h"
#include "platform/log_sink.h"

#include <memory>
#include <string>

namespace tulmo {

// Told on the printing thread what the print system does with a route's print, so a later run
// can find it again: the moment it accepted the print, before the backend waits for it; and when
// it says the noted print ended without printing (cancelled, aborted, no longer known).
class SpoolNotes {
public:
    virtual ~SpoolNotes() = default;
    virtual void accepted(const SpooledPrint &print) = 0;
    virtual void ended() = 0;
};

// What became of a route's print.
enum class RoutePrint {
    Printed, // it came out
    Failed,  // it did not, and will not: tried again at the next listing
    Held,    // the print system keeps it in a queue that can't print now (stopped, paused, in an
             // error state) and prints it once the queue can: asked about at the next listing
};

// What became of a print an earlier run (or an earlier listing) left in the print system.
enum class EarlierPrint {
    Printed,    // it came out (at once, or within the wait): printing again would be a duplicate
    Failed,     // it did not come out within the wait (cancelled past the time limit, aborted
                // meanwhile), or the print system cannot be asked: tried again at the next listing
    Held,       // still kept in a queue that can't print now: asked about again, not printed
    PrintAgain, // the print system cancelled or aborted it: print it again now
    Unknown,    // the print system can't tell whether it came out (its history and events are
                // gone): printed again at most once for the route
};

// The outside print tool a backend prints with: whether it needs one, where it is looked for,
// and whether it is there now.
struct PrintToolPresence {
    bool needed = false; // false: this backend prints without one (CUPS)
    bool present = true;
    std::string path;
    [[nodiscard]] bool missing() const { return needed && !present; }
};

class PrintBackend {
public:
    virtual ~PrintBackend() = default;

    // Whether the print tool this backend needs is there now. One look at the file system and
    // nothing else, so it may be asked often and on any thread, even while another prints.
    [[nodiscard]] virtual PrintToolPresence printTool() const { return {}; }

    // Asked before anything is downloaded: false, with the reason logged, when this backend
    // cannot print at all.
    [[nodiscard]] virtual bool ready() = 0;

    // Prints the PDF on printerName (blank: the default printer) in the given number of copies,
    // fitted to the page, logging each step. Blocks until the print has ended or its time limit
    // has passed; true only when it printed. Touches no window, so it may run on any thread.
    [[nodiscard]] virtual bool print(const std::string &pdfPath, const std::string &printerName,
                                     int copies) = 0;

    // As print(), handing a print the print system accepted to notes before waiting for it; a
    // print accepted by a queue that can't print now is not waited for (Held). A backend whose
    // prints end with it only prints.
    [[nodiscard]] virtual RoutePrint printNoted(const std::string &pdfPath, const std::string &printerName,
                                                int copies, SpoolNotes &notes)
    {
        (void)notes;
        return print(pdfPath, printerName, copies) ? RoutePrint::Printed : RoutePrint::Failed;
    }

    // Asks the print system about a print an earlier run left there, and waits for it as print()
    // does (within the same time limit, cancelled past it) while it is still queued on a queue
    // that prints; one kept by a queue that can't print now is Held at once. notes is told when
    // it ended without printing. Logs which. A backend that never leaves a print behind knows
    // none of them.
    [[nodiscard]] virtual EarlierPrint settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes)
    {
        (void)earlier;
        notes.ended();
        return EarlierPrint::PrintAgain;
    }
};

// The agent's backend: at each print, the print tool when it is in toolDirectory; otherwise CUPS
// where the agent is built with it (Linux), else the print tool, which then logs that it is missing.
[[nodiscard]] std::unique_ptr<PrintBackend> MakePrintBackend(LogSink &log, std::string toolDirectory);

} // namespace tulmo
