// What the CUPS print logic (cups_printing) asks of the CUPS scheduler, and the clock it waits by.
// libcups answers in the program (cups_scheduler_cups); tests and the simulation put their own
// scheduler and clock here, so the agent's decisions about a print run without a real one.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace tulmo {

// IPP job-state values, as CUPS gives them.
enum class CupsJobState {
    Pending = 3,
    Held = 4,
    Processing = 5,
    Stopped = 6,
    Canceled = 7,
    Aborted = 8,
    Completed = 9
};

struct CupsJobStatus {
    bool known = false;    // the scheduler told the job's state
    bool notFound = false; // the scheduler says it has no such job (IPP client-error-not-found)
    CupsJobState state = CupsJobState::Pending;
    std::string reason; // job-state-reasons and the printer's message; or why it is not known
    std::string name;   // job-name, when shown
};

struct CupsQueueStatus {
    std::string error;       // set when the scheduler does not have the queue / can't be asked
    std::string description; // e.g. "stopped, not accepting jobs: closed for cleaning"
    // The queue keeps jobs without printing them now: stopped (disabled, paused) or reporting
    // an error state (printer-state-reasons ending in "-error", "offline-report", "paused").
    bool holding = false;
    // Of those, an error state: even the job the printer has begun is stuck until it is mended.
    bool erring = false;
};

// What a subscription to a queue's job-completed events says of one job. Events outlive the
// job's history (PreserveJobHistory No, a purge), though not a restart of the scheduler.
struct CupsJobEnd {
    bool found = false; // an event names the job (its state and name below)
    CupsJobState state = CupsJobState::Completed;
    std::string name;
    std::string reason; // why nothing was found, for the log
};

// One connection to the scheduler; used by one thread at a time.
class CupsConnection {
public:
    virtual ~CupsConnection() = default;
    // The default destination's queue name; empty, with error set, when there is none.
    virtual std::string defaultQueue(std::string &error) = 0;
    virtual CupsQueueStatus queueStatus(const std::string &queue) = 0;
    // The new job's id, or 0 with error set. The job has the given copies, fitted to the page.
    virtual int submit(const std::string &queue, const std::string &pdfPath, const std::string &title,
                       int copies, std::string &error) = 0;
    virtual CupsJobStatus job(int jobId) = 0;
    // True when cancelled; false with error set.
    virtual bool cancel(const std::string &queue, int jobId, std::string &error) = 0;
    // The agent's subscription to the queue's job-completed events: the one made before (the
    // scheduler keeps it across its restarts and the agent's), or a new one. 0, with error set,
    // when there is none to be had.
    virtual int subscription(const std::string &queue, std::string &error) = 0;
    // The job's end as that subscription's events tell it.
    virtual CupsJobEnd jobEnd(int subscriptionId, int jobId) = 0;
};

class CupsScheduler {
public:
    virtual ~CupsScheduler() = default;
    // Null, with error set, when the scheduler can't be reached. server: set to the name it
    // connected to, or tried to (for log lines).
    virtual std::unique_ptr<CupsConnection> connect(std::string &server, std::string &error) = 0;
};

// Time as the print logic sees it: the real clock and sleeps in the program, a simulated one in
// tests.
class SpoolClock {
public:
    virtual ~SpoolClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;
};

} // namespace tulmo
