// A reply's jobs, taken one after another as explicit steps driven by the main thread's event
// loop, never nested in it:
//
//   take      decode the element, look the job up, store a new one
//   print     on each route that has no print record yet: the invoice is printed on the
//             worker; back on the main thread the record is written, the result logged, and
//             the next route follows a 2 s pause (a single-shot step). A print CUPS accepted is
//             noted in the store (handed back while the worker waits for it) until it is
//             recorded or CUPS says it ended unprinted, so after a restart CUPS is asked about
//             it before the route prints again. A print a queue keeps while it can't print
//             (stopped, out of paper) is not waited for: the job goes on with its next route
//             and is asked about at later listings, which cost no pause while it waits
//   mark      every route printed: the job's status becomes 1
//   confirm   the confirmation is sent on the worker; back on the main thread an accepted one
//             deletes the job with its records and shows "success print <id>"
//
// A print whose record the store can't take (a full disk) is kept in memory: the job is not
// printed there again, and it is confirmed once the record is written. A job confirmed within
// the last 10 minutes and listed again is a lagging listing: confirmed again, not printed.
//   next      the next element of the reply
//
// One reply's jobs at a time: a reply that comes meanwhile waits (only the newest, since each
// listing holds every job still pending). The printer settings window and the end of the
// program wait for the job under way; the rest of that reply is then left for a later listing.
#pragma once

#include "jobs/confirmation_service.h"
#include "jobs/invoice_printer.h"
#include "jobs/job_events.h"
#include "jobs/kept_prints.h"
#include "jobs/print_confirmation.h"
#include "jobs/recent_confirmations.h"
#include "jobs/step_runner.h"
#include "jobs/store/data_module.h"
#include "jobs/store/job_rows.h"
#include "jobs/store/spooled_prints.h"
#include "platform/log_sink.h"
#include "protocol/client_values.h"
#include "protocol/handback_queue.h"
#include "protocol/json_value.h"
#include "protocol/reply_jobs.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tulmo {

class JobPipeline final : public ReplyJobs {
public:
    struct Parts {
        const ClientValues &client;
        TDataModule1 &store;
        LogSink &log;
        StepRunner &steps;
        InvoicePrinter &printer;
        ConfirmationService &service;
        // Where an error that ends a job goes (the error box); the reply's next job follows.
        std::shared_ptr<HandBackQueue> queue;
    };

    explicit JobPipeline(Parts parts);
    JobPipeline(const JobPipeline &) = delete;
    JobPipeline &operator=(const JobPipeline &) = delete;

    static constexpr uint32_t kPauseBetweenPrintersMs = 2000;
    static constexpr std::chrono::minutes kRelistingIsLagWithin = RecentConfirmations::kRelistingIsLagWithin;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Milliseconds since 1970: the time a confirmation is remembered by in the store, which
    // outlives the process.
    using WallClock = std::function<int64_t()>;

    // A reply's array; pollNumber: the poll it answered (polls are numbered from 1 as started),
    // pollsStarted: how many polls have been started when a confirmation is accepted.
    void takeReply(uint64_t pollNumber, std::shared_ptr<const JsonValue> reply) override;
    void setPollsStarted(std::function<uint64_t()> pollsStarted) { m_pollsStarted = std::move(pollsStarted); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setWallClock(WallClock clock) { m_wallClock = std::move(clock); }
    // Told of each print's start and end, of each job printed everywhere and of the store's
    // write trouble; null: nobody.
    void setEvents(JobEvents *events) { m_events = events; }

    // Runs step now when no reply's jobs run or wait, otherwise once they are done.
    void afterJobs(std::function<void()> step) override;

    // Jobs may be taken: the store is open, the settings window is neither open nor waiting,
    // and the program is not ending.
    [[nodiscard]] bool canTakeJobs() const;
    [[nodiscard]] bool running() const { return m_reply != nullptr; }
    [[nodiscard]] bool settingsOpen() const { return m_settingsOpen; }
    [[nodiscard]] bool replyWaiting() const { return m_waitingReply != nullptr; }
    // What the pipeline holds in memory between jobs: the confirmations it remembers, and the
    // prints whose record waits for the store.
    [[nodiscard]] size_t rememberedConfirmations() const { return m_confirmed.size(); }
    [[nodiscard]] int keptPrints() const { return m_kept.count(); }
    // Where the jobs' blocking steps run, one after another: other prints queued here never
    // overlap a job's print.
    StepRunner &steps() { return m_steps; }

    void storeOpened();
    // Opens the settings window now when no job runs, otherwise once the job under way is done.
    // No job is taken while it is open.
    void requestSettings(std::function<void()> open);
    // Ends the program now when no job runs, otherwise once the job under way is done; no job is
    // taken from then on.
    void requestQuit(std::function<void()> quit);

private:
    struct Reply {
        uint64_t pollNumber = 0;
        std::shared_ptr<const JsonValue> array;
        size_t next = 0;
        // When it arrived: a listing names what the service held by then, however long it waits
        // behind another reply's jobs.
        std::chrono::steady_clock::time_point arrived;
        int64_t arrivedWallMs = 0;
    };
    struct Target {
        std::string key;
        std::string printer;
        std::string copies;
        std::optional<PrinterRoute> route;   // empty: the default printer
        std::optional<SpooledPrint> earlier; // left in the print system by an earlier run
    };
    struct Print {
        Job job;
        std::string address;
        std::vector<Target> targets;
        std::set<std::string> done;
        std::string printing; // the route whose print is under way on the worker
        size_t next = 0;
        bool allPrinted = true;
    };
    void startReply(std::unique_ptr<Reply> reply);
    void nextJob();
    void endReply();
    void jobDone();
    // Runs a step of the job under way; an error ends the job and is shown.
    void step(const std::function<void()> &work);
    void fail(std::exception_ptr error);

    // The steps.
    bool take(const JsonValue &element);
    void print(const Job &job);
    void printNext();
    void printed(const RouteAttempt &attempt);
    // The print system accepted the print of the job under way on route key (spooled), or says
    // the print noted there ended without printing (empty).
    void noteSpooled(int64_t id, const std::string &key, const std::optional<SpooledPrint> &spooled);
    void mark();
    void confirm(int64_t id, bool again = false);
    void confirmed(int64_t id, bool accepted, bool again);

    bool printedEverywhere(int64_t id);
    // Seconds from the service's acceptance of the job's confirmation, as the store remembers it
    // (also from before a restart), to the arrival of the reply under way, when that lies within
    // the lag window.
    std::optional<int64_t> storedConfirmationWithinLag(int64_t id);
    // Confirmations older than this can no longer be named by a listing in hand or to come: the
    // lag window before the oldest reply in hand (or now).
    std::chrono::steady_clock::time_point forgetConfirmationsBefore() const;
    int64_t forgetConfirmationsBeforeWallMs() const;
    // The printers the job printed on: recorded in the store, or kept in memory.
    std::set<std::string> printedOn(int64_t id);
    // Writes the job's print records kept in memory; true when none is left.
    bool recordKeptPrints(int64_t id);
    // The store's writes as the onlooker sees them: each failure at once, and the first commit
    // after one. storeWrite runs a write whose failure ends the job (thrown on); only the
    // store's own errors count as its trouble.
    void storeWrite(const std::function<void()> &write);
    void storeWriteFailed(const std::exception &error);
    void storeWritten();
    void runWaiting();
    void postWaiting();

    const ClientValues &m_client;
    TDataModule1 &m_store;
    LogSink &m_log;
    StepRunner &m_steps;
    InvoicePrinter &m_printer;
    ConfirmationService &m_service;
    PrintConfirmation m_confirmation;
    std::shared_ptr<HandBackQueue> m_queue;
    std::function<uint64_t()> m_pollsStarted;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    WallClock m_wallClock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    JobEvents *m_events = nullptr;
    std::shared_ptr<JobPipeline *> m_self = std::make_shared<JobPipeline *>(this);

    std::unique_ptr<Reply> m_reply;
    std::unique_ptr<Reply> m_waitingReply;
    bool m_jobRunning = false;
    std::optional<Print> m_print;
    std::vector<std::function<void()>> m_afterJobs;

    bool m_storeOpen = false;
    bool m_settingsOpen = false;
    bool m_quitting = false;
    bool m_waitingPosted = false;
    std::function<void()> m_waitingSettings;
    std::function<void()> m_waitingQuit;

    RecentConfirmations m_confirmed;
    KeptPrints m_kept;
    // Notes of spooled prints the store could not take, by job and route key, until it does or
    // the print ends.
    std::map<std::pair<int64_t, std::string>, SpooledPrint> m_unsavedNotes;
    // A write failed and no write has committed since with every record out of memory.
    bool m_storeFailing = false;
    // A job listed twice in one reply is handled once.
    std::unordered_set<int64_t> m_takenInReply;
};

} // namespace tulmo
