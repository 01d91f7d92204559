// What the staff need to see at a glance: whether the service is on, whether the cloud answers,
// whether the job store saves, how each printer is doing and how many jobs wait. Fed by plain
// calls from the pipeline and the platform's printer checks; holds no secret (reasons are short
// kinds plus a platform word).
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tulmo {

// Why something is not well. The window words each kind in Persian; detail carries the
// platform's own word (a CUPS reason, an HTTP status, a network message) for the support log.
enum class StatusReason {
    None,
    Network,      // the cloud could not be reached
    TokenRefused, // the cloud refused the client token
    HttpStatus,   // the cloud answered with another status
    OutOfPaper,
    PaperJam,
    CoverOpen,
    OutOfToner,
    Offline,
    Stopped,     // the queue is stopped or paused
    NotFound,    // no such printer on this computer
    PrintFailed, // the print ended without success and the platform said nothing more
    DiskFull,    // the job store's disk has no room left
    DiskError,   // the job store's file could not be read or written
    ReadOnly,    // the job store's file or its folder is read-only
    StoreFailed, // the job store refused a write for another reason
};

struct Reason {
    StatusReason kind = StatusReason::None;
    std::string detail;
    bool operator==(const Reason &) const = default;
};

enum class PrinterState { Ready, Printing, Failing };
// Ordered from best to worst: the tray and the panel colour.
enum class Health { Good, Busy, Bad };

struct PrinterStatus {
    std::string name; // empty: the default printer
    PrinterState state = PrinterState::Ready;
    int64_t sinceMs = 0; // when it began failing
    Reason reason;
    int waiting = 0;   // jobs not yet printed on it
    // Tickets inside the print system's queue for it, not yet printed: the print system's own
    // count where it tells, else the agent's tickets it left in a queue that can't print.
    int inSpooler = 0;
    // Tickets printed once more, or taken as printed, because the print system lost track of an
    // earlier one (since the start).
    int uncertain = 0;
};

struct CloudStatus {
    bool known = false; // nothing asked yet
    bool answering = false;
    int64_t lastGoodMs = 0; // last good answer
    int64_t sinceMs = 0;    // not answering since
    Reason reason;
    // Start-up's token check failed and is asked again on its own while the service is off.
    bool retrying = false;
    int64_t nextTryMs = 0; // when; 0 while a check is under way
};

struct StoreStatus {
    bool saving = true;
    int64_t sinceMs = 0; // its first failed write since it last saved everything
    Reason reason;
    int keptPrints = 0; // prints whose record waits in memory for the store
};

// The outside print tool the agent prints with (SumatraPDF.exe beside the program on Windows).
struct PrintToolStatus {
    bool missing = false;
    std::string path; // where it is looked for, while missing
    bool operator==(const PrintToolStatus &) const = default;
};

struct StatusSnapshot {
    bool serviceOn = false;
    CloudStatus cloud;
    StoreStatus store;
    PrintToolStatus printTool;
    std::vector<PrinterStatus> printers; // routed printers in their order, or the default one
    int jobsWaiting = 0;
    int printedToday = 0;
    Health health = Health::Good;
    int64_t nowMs = 0; // when the snapshot was taken, for waits counted down
};

// One line of text per change, for the support log; and a call for each change, for the window.
class StatusListener {
public:
    virtual ~StatusListener() = default;
    virtual void statusChanged(const std::string &change) = 0;
};

class AgentStatus {
public:
    struct Clock {
        std::function<int64_t()> nowMs;        // milliseconds since the epoch
        std::function<int64_t(int64_t)> dayOf; // the local calendar day of a time (yyyymmdd)
    };
    // Unset clock: the system clock and the local day.
    explicit AgentStatus(Clock clock = {});
    AgentStatus(const AgentStatus &) = delete;
    AgentStatus &operator=(const AgentStatus &) = delete;

    void setListener(StatusListener *listener) { m_listener = listener; }

    void serviceSwitched(bool on);
    void pollAnswered();
    void pollFailed(Reason reason);
    // Start-up's token check is asked again at nextTryMs (0: it is being asked now); ended by a
    // poll's answer, the service switched on, or retryEnded().
    void cloudRetrying(int64_t nextTryMs);
    void retryEnded();

    // The printers shown: the routed ones, or none for the default printer. Keeps what is known
    // of printers that stay.
    void setRoutes(const std::vector<std::string> &printerNames);
    void printStarted(const std::string &printer);
    void printSucceeded(const std::string &printer);
    void printFailed(const std::string &printer, Reason reason);
    // The print system keeps the ticket for a printer that can't print now: not a failure of its
    // own (the platform's report tells why).
    void printHeld(const std::string &printer);
    void printUncertain(const std::string &printer);
    // What the platform says of a printer now; Reason{} when it sees nothing wrong. A failed
    // print is not undone by this: a printer that failed stays failing until it prints again.
    void platformReport(const std::string &printer, Reason reason);
    // What the print system says it holds for the printer (-1: it does not tell); shown in place
    // of the agent's own count of tickets left in its queue.
    void platformQueued(const std::string &printer, int queuedJobs);
    // inSpooler: by printer, the tickets the print system keeps for it.
    void jobsWaiting(int total, const std::map<std::string, int> &perPrinter,
                     const std::map<std::string, int> &inSpooler = {});
    // A write to the job store failed (each retry tells it again; the trouble keeps its start).
    void storeWriteFailed(Reason reason, int keptPrints);
    // A write committed after a failure; the trouble ends once no print waits in memory.
    void storeWritten(int keptPrints);
    void jobPrinted();
    // What a look for the print tool found: missing (at path) or there, or not needed.
    void printToolChecked(bool missing, const std::string &path);
    // The jobs printed today as the job store kept them across a restart.
    void printedTodayKept(int count);
    // Today's local calendar day (yyyymmdd), as the count of jobs printed today knows it.
    [[nodiscard]] int64_t today() const;
    [[nodiscard]] int64_t nowMs() const { return m_clock.nowMs(); }

    [[nodiscard]] const PrintToolStatus &printTool() const { return m_printTool; }
    StatusSnapshot snapshot() const;
    Health worst() const;

private:
    struct Printer {
        bool printing = false;
        Reason printFailure;
        Reason platform;
        int64_t sinceMs = 0;
        int waiting = 0;
        int inSpooler = 0;
        int platformQueued = -1;
        int uncertain = 0;
        bool failing() const
        {
            return printFailure.kind != StatusReason::None || platform.kind != StatusReason::None;
        }
    };
    Printer &printer(const std::string &name);
    void failingChanged(const std::string &name, Printer &p, bool wasFailing);
    void changed(const std::string &line);

    Clock m_clock;
    StatusListener *m_listener = nullptr;
    bool m_serviceOn = false;
    CloudStatus m_cloud;
    StoreStatus m_store;
    PrintToolStatus m_printTool;
    std::vector<std::string> m_routes;
    std::map<std::string, Printer> m_printers;
    int m_jobsWaiting = 0;
    int m_printedToday = 0;
    int64_t m_printedDay = 0;
};

// True for a print's own "not found" line of the print tool the status already knows missing: the
// support log has said it once and leaves the repeats to the window's log.
[[nodiscard]] bool RepeatsMissingTool(const PrintToolStatus &tool, const std::string &line);
// "out of paper", "HTTP 503": a reason in a few English words for the support log.
std::string DescribeReason(const Reason &reason);
// The kind of a CUPS printer-state-reasons keyword ("media-empty-error" → OutOfPaper), or None
// for keywords that say nothing is wrong ("none", reports).
StatusReason ReasonFromCupsKeyword(const std::string &keyword);

} // namespace tulmo
