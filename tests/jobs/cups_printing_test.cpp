// The CUPS print logic against a scripted scheduler and a clock that only moves when the logic
// sleeps: what each print and each earlier job comes to, what the notes are told, and every line
// logged on the way.
#include "jobs/cups_printing.h"
#include "tests/support/recording_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tulmo::cups_printing_test {
namespace {

using test::RecordingLog;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using State = CupsJobState;

constexpr uint32_t kTimeoutMs = 1000;
const std::string kServer = "/run/fake-cups.sock";

CupsJobStatus Shows(State state, std::string reason = {})
{
    CupsJobStatus status;
    status.known = true;
    status.state = state;
    status.reason = std::move(reason);
    return status;
}

CupsJobStatus Unreadable(std::string reason)
{
    CupsJobStatus status;
    status.reason = std::move(reason);
    return status;
}

// Dropped from the history (PreserveJobHistory No, a purge).
CupsJobStatus Gone()
{
    CupsJobStatus status = Unreadable("The job does not exist.");
    status.notFound = true;
    return status;
}

CupsJobEnd EventOf(State state, std::string name)
{
    CupsJobEnd end;
    end.found = true;
    end.state = state;
    end.name = std::move(name);
    return end;
}

// What a job shows from so many milliseconds after it was queued on, the last step reached
// counting.
using Timeline = std::vector<std::pair<int, CupsJobStatus>>;

class FakeClock final : public SpoolClock {
public:
    Clock::time_point now() override { return m_now; }
    void sleepFor(milliseconds duration) override
    {
        // A sleep of nothing would spin for ever on this clock, as it nearly does on the real one.
        EXPECT_GT(duration.count(), 0);
        longestSleep = std::max(longestSleep, duration);
        m_now += duration;
    }
    milliseconds elapsed() const { return std::chrono::duration_cast<milliseconds>(m_now - start); }

    const Clock::time_point start = Clock::time_point{} + std::chrono::hours(1);
    milliseconds longestSleep{0};

private:
    Clock::time_point m_now = start;
};

struct FakeJob {
    std::string name; // shown as job-name; empty: not shown
    Clock::time_point queued;
    Timeline timeline;
    std::optional<CupsJobStatus> afterCancel; // shown once cancelled; none: the timeline goes on
    bool cancelled = false;
};

struct Submission {
    std::string queue, pdfPath, title;
    int copies = 0;
};

class FakeScheduler final : public CupsScheduler {
public:
    explicit FakeScheduler(FakeClock &clock) : m_clock(clock) {}

    std::unique_ptr<CupsConnection> connect(std::string &server, std::string &error) override;

    // The scheduler as each case arranges it.
    bool reachable = true;
    std::string defaultQueue = "Counter";
    std::map<std::string, CupsQueueStatus> queues{{"Kitchen", {"", "idle"}}, {"Counter", {"", "idle"}}};
    std::string submitError; // set: submissions are refused with it
    Timeline nextJob{{0, Shows(State::Completed)}};
    std::optional<CupsJobStatus> nextAfterCancel;
    std::string cancelError; // set: cancelling fails with it
    int nextId = 7;
    std::map<int, FakeJob> jobs;
    // The queues keep their jobs unprinted from this age of the clock on (stopped, out of paper).
    std::optional<milliseconds> holdingFrom;
    bool erring = false; // and then in an error state, not only stopped
    std::string subscriptionError; // set: no subscription is to be had
    int subscriptionId = 5;
    std::map<int, CupsJobEnd> events; // the subscription's job-completed events by job id

    // What the logic asked of it.
    std::vector<Submission> submissions;
    std::vector<std::pair<std::string, int>> cancels;

private:
    FakeClock &m_clock;
};

class FakeConnection final : public CupsConnection {
public:
    FakeConnection(FakeScheduler &scheduler, FakeClock &clock) : m_s(scheduler), m_clock(clock) {}

    std::string defaultQueue(std::string &error) override
    {
        if (m_s.defaultQueue.empty())
            error = "No default destination.";
        return m_s.defaultQueue;
    }

    CupsQueueStatus queueStatus(const std::string &queue) override
    {
        const auto found = m_s.queues.find(queue);
        if (found == m_s.queues.end())
            return CupsQueueStatus{"The printer or class does not exist.", ""};
        CupsQueueStatus status = found->second;
        if (m_s.holdingFrom && m_clock.now() - FakeClock().start >= *m_s.holdingFrom) {
            status.holding = true;
            status.erring = m_s.erring;
            status.description = "stopped: out of paper";
        }
        return status;
    }

    int subscription(const std::string &, std::string &error) override
    {
        error = m_s.subscriptionError;
        return error.empty() ? m_s.subscriptionId : 0;
    }

    CupsJobEnd jobEnd(int subscriptionId, int jobId) override
    {
        const auto found = m_s.events.find(jobId);
        if (subscriptionId != m_s.subscriptionId || found == m_s.events.end()) {
            CupsJobEnd none;
            none.reason = "no event of it";
            return none;
        }
        return found->second;
    }

    int submit(const std::string &queue, const std::string &pdfPath, const std::string &title, int copies,
               std::string &error) override
    {
        m_s.submissions.push_back({queue, pdfPath, title, copies});
        if (!m_s.submitError.empty()) {
            error = m_s.submitError;
            return 0;
        }
        const int id = m_s.nextId++;
        m_s.jobs[id] = FakeJob{title, m_clock.now(), m_s.nextJob, m_s.nextAfterCancel};
        return id;
    }

    CupsJobStatus job(int jobId) override
    {
        const auto found = m_s.jobs.find(jobId);
        if (found == m_s.jobs.end()) {
            CupsJobStatus gone = Unreadable("The job does not exist.");
            gone.notFound = true;
            return gone;
        }
        const FakeJob &job = found->second;
        CupsJobStatus status;
        if (job.cancelled && job.afterCancel) {
            status = *job.afterCancel;
        } else {
            const milliseconds age = std::chrono::duration_cast<milliseconds>(m_clock.now() - job.queued);
            for (const auto &[after, shown] : job.timeline)
                if (milliseconds(after) <= age)
                    status = shown;
        }
        if (status.known)
            status.name = job.name;
        return status;
    }

    bool cancel(const std::string &queue, int jobId, std::string &error) override
    {
        m_s.cancels.emplace_back(queue, jobId);
        if (!m_s.cancelError.empty()) {
            error = m_s.cancelError;
            return false;
        }
        m_s.jobs.at(jobId).cancelled = true;
        return true;
    }

private:
    FakeScheduler &m_s;
    FakeClock &m_clock;
};

std::unique_ptr<CupsConnection> FakeScheduler::connect(std::string &server, std::string &error)
{
    server = kServer;
    if (!reachable) {
        error = "Connection refused";
        return nullptr;
    }
    return std::make_unique<FakeConnection>(*this, m_clock);
}

// What the logic handed over: each accepted print, and how often it said one ended unprinted.
struct NotesSeen final : SpoolNotes {
    void accepted(const SpooledPrint &print) override { prints.push_back(print); }
    void ended() override { ++endings; }
    std::vector<SpooledPrint> prints;
    int endings = 0;
};

std::string joined(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

// One scheduler, clock and log per print, as each print has its own connection.
struct Rig {
    RecordingLog log;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    CupsPrinting printing{log, scheduler, clock, kTimeoutMs};
};

const std::string kPdf = "/tmp/tulmo-spool/tulmo-print-3f9a.pdf";
const std::string kTitle = "tulmo-print-3f9a.pdf";

const std::vector<std::string> kKitchenStart = {"Starting CUPS print...", "Printer: Kitchen", "Copies: 2",
                                                "Print job submitted to CUPS. JobId=7"};
std::vector<std::string> KitchenJob(std::vector<std::string> then)
{
    std::vector<std::string> lines = kKitchenStart;
    lines.insert(lines.end(), then.begin(), then.end());
    return lines;
}

struct PrintCase {
    const char *name;
    std::string printer;
    Timeline timeline;                          // of the job it submits
    std::optional<CupsJobStatus> afterCancel;   // what that job shows once cancelled
    std::function<void(FakeScheduler &)> fault; // anything else about the scheduler
    RoutePrint result;
    int endings;                    // notes told it ended unprinted
    std::vector<std::string> lines; // the whole log
    milliseconds minElapsed{0}, maxElapsed{0};
};

const PrintCase kPrintCases[] = {
    {"completed at once",
     "Kitchen",
     {{0, Shows(State::Completed)}},
     {},
     {},
     RoutePrint::Printed,
     0,
     KitchenJob({"CUPS job Kitchen-7 completed."})},
    // Polled no more than 200 ms apart, so it is seen soon after it ends.
    {"completed during the wait",
     "Kitchen",
     {{0, Shows(State::Pending)}, {300, Shows(State::Processing)}, {600, Shows(State::Completed)}},
     {},
     {},
     RoutePrint::Printed,
     0,
     KitchenJob({"CUPS job Kitchen-7 completed."}),
     milliseconds(600),
     milliseconds(800)},
    {"cancelled with its reason",
     "Kitchen",
     {{0, Shows(State::Processing)}, {100, Shows(State::Canceled, "job-canceled-by-user")}},
     {},
     {},
     RoutePrint::Failed,
     1,
     KitchenJob({"CUPS job Kitchen-7 canceled: job-canceled-by-user"}),
     milliseconds(100),
     milliseconds(300)},
    {"aborted with the printer's message",
     "Kitchen",
     {{0, Shows(State::Processing)}, {50, Shows(State::Aborted, "aborted-by-system; paper jam")}},
     {},
     {},
     RoutePrint::Failed,
     1,
     KitchenJob({"CUPS job Kitchen-7 aborted: aborted-by-system; paper jam"}),
     milliseconds(50),
     milliseconds(250)},
    {"aborted without a reason",
     "Kitchen",
     {{0, Shows(State::Aborted)}},
     {},
     {},
     RoutePrint::Failed,
     1,
     KitchenJob({"CUPS job Kitchen-7 aborted: no reason given"})},
    // It ended between the last look and the cancel: it came out, so it is not printed again.
    {"past the limit, completed at the last look",
     "Kitchen",
     {{0, Shows(State::Pending, "job-printer-stopped")}},
     Shows(State::Completed),
     [](FakeScheduler &s) { s.queues["Kitchen"].description = "stopped: paused"; },
     RoutePrint::Printed,
     0,
     KitchenJob({"CUPS job Kitchen-7 not completed within 1000 ms (pending: job-printer-stopped; printer "
                 "stopped: paused).",
                 "Timed-out CUPS job Kitchen-7 was cancelled.", "CUPS job Kitchen-7 completed."}),
     milliseconds(kTimeoutMs),
     milliseconds(kTimeoutMs)},
    {"past the limit, cancelled",
     "Kitchen",
     {{0, Shows(State::Held)}},
     Shows(State::Canceled, "job-canceled-by-user"),
     {},
     RoutePrint::Failed,
     1,
     KitchenJob({"CUPS job Kitchen-7 not completed within 1000 ms (held; printer idle).",
                 "Timed-out CUPS job Kitchen-7 was cancelled."}),
     milliseconds(kTimeoutMs),
     milliseconds(kTimeoutMs)},
    // CUPS never showed it ended, so the note stays for the next run to ask about.
    {"past the limit, the cancel refused and still pending",
     "Kitchen",
     {{0, Shows(State::Pending)}},
     {},
     [](FakeScheduler &s) { s.cancelError = "client-error-not-possible"; },
     RoutePrint::Failed,
     0,
     KitchenJob({"CUPS job Kitchen-7 not completed within 1000 ms (pending; printer idle).",
                 "Cancelling CUPS job Kitchen-7 failed: client-error-not-possible"}),
     milliseconds(kTimeoutMs),
     milliseconds(kTimeoutMs)},
    {"state never readable",
     "Kitchen",
     {{0, Unreadable("Internal Server Error")}},
     {},
     {},
     RoutePrint::Failed,
     0,
     KitchenJob({"CUPS job Kitchen-7: cannot read its state: Internal Server Error",
                 "CUPS job Kitchen-7 not completed within 1000 ms (state unknown: Internal Server Error; "
                 "printer idle).",
                 "Timed-out CUPS job Kitchen-7 was cancelled."}),
     milliseconds(kTimeoutMs),
     milliseconds(kTimeoutMs)},
    // Each new reason once, however often it is seen.
    {"unreadable for a while, then completed",
     "Kitchen",
     {{0, Unreadable("Server busy")},
      {100, Unreadable("Server busy")},
      {200, Unreadable("Connection reset")},
      {400, Shows(State::Completed)}},
     {},
     {},
     RoutePrint::Printed,
     0,
     KitchenJob({"CUPS job Kitchen-7: cannot read its state: Server busy",
                 "CUPS job Kitchen-7: cannot read its state: Connection reset",
                 "CUPS job Kitchen-7 completed."}),
     milliseconds(400),
     milliseconds(600)},
    {"blank name prints on the default destination",
     " \t",
     {{0, Shows(State::Completed)}},
     {},
     {},
     RoutePrint::Printed,
     0,
     std::vector<std::string>{"Starting CUPS print...", "Printer: [CUPS Default Printer]", "Copies: 2",
                              "CUPS default printer: Counter", "Print job submitted to CUPS. JobId=7",
                              "CUPS job Counter-7 completed."}},
    {"no default destination",
     "",
     {},
     {},
     [](FakeScheduler &s) { s.defaultQueue.clear(); },
     RoutePrint::Failed,
     0,
     std::vector<std::string>{"Starting CUPS print...", "Printer: [CUPS Default Printer]", "Copies: 2",
                              "CUPS print failed: no default printer: No default destination."}},
    {"missing queue",
     "Bar",
     {},
     {},
     {},
     RoutePrint::Failed,
     0,
     std::vector<std::string>{"Starting CUPS print...", "Printer: Bar", "Copies: 2",
                              "CUPS print failed: The printer or class does not exist."}},
    {"queue not accepting jobs",
     "Kitchen",
     {},
     {},
     [](FakeScheduler &s) {
         s.submitError = "The printer or class is not accepting jobs.";
         s.queues["Kitchen"].description = "stopped, not accepting jobs: closed for cleaning";
     },
     RoutePrint::Failed,
     0,
     std::vector<std::string>{"Starting CUPS print...", "Printer: Kitchen", "Copies: 2",
                              "CUPS print failed: The printer or class is not accepting jobs. (printer "
                              "stopped, not accepting jobs: closed for cleaning)"}},
    // Dropped from the history once it ended: its queue's events tell how.
    {"completed and gone from the history",
     "Kitchen",
     {{0, Shows(State::Processing)}, {300, Gone()}},
     {},
     [](FakeScheduler &s) { s.events[7] = EventOf(State::Completed, kTitle); },
     RoutePrint::Printed,
     0,
     KitchenJob({"CUPS job Kitchen-7 completed."}),
     milliseconds(300),
     milliseconds(500)},
    {"aborted and gone from the history",
     "Kitchen",
     {{0, Gone()}},
     {},
     [](FakeScheduler &s) { s.events[7] = EventOf(State::Aborted, kTitle); },
     RoutePrint::Failed,
     1,
     KitchenJob({"CUPS job Kitchen-7 aborted: as its events tell"})},
    // Nothing says how it ended: not taken as unprinted (the note stays), and not waited for.
    {"gone from the history without an event",
     "Kitchen",
     {{0, Shows(State::Processing)}, {100, Gone()}},
     {},
     {},
     RoutePrint::Failed,
     0,
     KitchenJob({"CUPS job Kitchen-7 is gone from CUPS and nothing tells how it ended (no event of it); it is "
                 "asked about at the next listing."}),
     milliseconds(100),
     milliseconds(300)},
    {"an event of another document under its id",
     "Kitchen",
     {{0, Gone()}},
     {},
     [](FakeScheduler &s) { s.events[7] = EventOf(State::Completed, "doc-other"); },
     RoutePrint::Failed,
     0,
     KitchenJob({"CUPS job Kitchen-7 is gone from CUPS and nothing tells how it ended (an event of that "
                 "id names another document); it is asked about at the next listing."})},
    {"no subscription to be had",
     "Kitchen",
     {{0, Shows(State::Completed)}},
     {},
     [](FakeScheduler &s) { s.subscriptionError = "client-error-not-authorized"; },
     RoutePrint::Printed,
     0,
     std::vector<std::string>{"Starting CUPS print...", "Printer: Kitchen", "Copies: 2",
                              "CUPS job events of Kitchen cannot be subscribed to: client-error-not-authorized",
                              "Print job submitted to CUPS. JobId=7", "CUPS job Kitchen-7 completed."}},
    {"scheduler unreachable",
     "Kitchen",
     {},
     {},
     [](FakeScheduler &s) { s.reachable = false; },
     RoutePrint::Failed,
     0,
     std::vector<std::string>{"Starting CUPS print...", "Printer: Kitchen", "Copies: 2",
                              "CUPS print failed: cannot connect to the CUPS server /run/fake-cups.sock: "
                              "Connection refused"}},
};

// Each case through printNoted, then through print on a scheduler of its own: the same outcome
// and log, without notes.
TEST(CupsPrinting, PrintsTable)
{
    for (const PrintCase &c : kPrintCases) {
        SCOPED_TRACE(c.name);
        for (const bool noted : {true, false}) {
            SCOPED_TRACE(noted ? "printNoted" : "print");
            Rig rig;
            rig.scheduler.nextJob = c.timeline;
            rig.scheduler.nextAfterCancel = c.afterCancel;
            if (c.fault)
                c.fault(rig.scheduler);
            NotesSeen notes;
            if (noted)
                EXPECT_EQ(rig.printing.printNoted(kPdf, c.printer, 2, notes), c.result);
            else
                EXPECT_EQ(rig.printing.print(kPdf, c.printer, 2), c.result == RoutePrint::Printed);
            EXPECT_EQ(rig.log.lines(), c.lines) << joined(rig.log.lines());
            EXPECT_GE(rig.clock.elapsed(), c.minElapsed);
            EXPECT_LE(rig.clock.elapsed(), std::max(c.minElapsed, c.maxElapsed));
            EXPECT_LE(rig.clock.longestSleep, milliseconds(200));
            // Cancelled in CUPS exactly when the time limit passed.
            const bool timedOut = joined(c.lines).find("not completed within") != std::string::npos;
            EXPECT_EQ(rig.scheduler.cancels.size(), timedOut ? 1u : 0u);

            const bool submitted = !rig.scheduler.jobs.empty();
            if (!noted) {
                EXPECT_TRUE(notes.prints.empty());
                EXPECT_EQ(notes.endings, 0);
                continue;
            }
            EXPECT_EQ(notes.endings, c.endings);
            ASSERT_EQ(notes.prints.size(), submitted ? 1u : 0u);
            if (submitted) {
                // The default printer's own name, so a later run asks the queue it went to.
                const std::string queue = rig.scheduler.submissions.at(0).queue;
                EXPECT_EQ(queue, c.printer == "Kitchen" ? "Kitchen" : "Counter");
                EXPECT_EQ(notes.prints[0].queue, queue);
                EXPECT_EQ(notes.prints[0].jobId, 7);
                EXPECT_EQ(notes.prints[0].document, kTitle);
            }
        }
    }
}

// A queue that can't print now keeps the ticket: a noted print is left there at once, or as soon
// as its queue stops while it waits, and never cancelled; a test print (no notes) waits as ever.
TEST(CupsPrinting, APrintAQueueKeepsUnprintedIsLeftThereNoted)
{
    const std::string held = "CUPS job Kitchen-7 waits in a queue that can't print now (printer stopped: out of "
                             "paper); the other printers go on, and it is asked about at the next listing.";
    const struct {
        const char *name;
        milliseconds holdingFrom;
        milliseconds elapsed;
    } cases[] = {{"stopped before the submission", milliseconds(0), milliseconds(0)},
                 {"stopped while it waits", milliseconds(400), milliseconds(400)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.scheduler.nextJob = {{0, Shows(State::Pending, "job-printer-stopped")}};
        rig.scheduler.holdingFrom = c.holdingFrom;
        NotesSeen notes;
        EXPECT_EQ(rig.printing.printNoted(kPdf, "Kitchen", 2, notes), RoutePrint::Held);
        EXPECT_EQ(rig.log.lines(), KitchenJob({held})) << joined(rig.log.lines());
        EXPECT_GE(rig.clock.elapsed(), c.elapsed);
        EXPECT_LE(rig.clock.elapsed(), c.elapsed + milliseconds(200));
        EXPECT_TRUE(rig.scheduler.cancels.empty());
        EXPECT_EQ(notes.prints.size(), 1u);
        EXPECT_EQ(notes.endings, 0);
    }
    // A job the printer is printing is waited for, whatever the queue says meanwhile.
    Rig printing;
    printing.scheduler.nextJob = {{0, Shows(State::Processing)}, {500, Shows(State::Completed)}};
    printing.scheduler.holdingFrom = milliseconds(1);
    NotesSeen notes;
    EXPECT_EQ(printing.printing.printNoted(kPdf, "Kitchen", 2, notes), RoutePrint::Printed)
        << joined(printing.log.lines());
    // Unless the printer is in an error state: then even the job it has begun is stuck.
    Rig stuck;
    stuck.scheduler.nextJob = {{0, Shows(State::Processing)}};
    stuck.scheduler.holdingFrom = milliseconds(300);
    stuck.scheduler.erring = true;
    EXPECT_EQ(stuck.printing.printNoted(kPdf, "Kitchen", 2, notes), RoutePrint::Held) << joined(stuck.log.lines());
    EXPECT_LE(stuck.clock.elapsed(), milliseconds(500));
    EXPECT_TRUE(stuck.scheduler.cancels.empty());
    // The test print has nobody to remember it: it waits out its limit and is cancelled.
    Rig test;
    test.scheduler.nextJob = {{0, Shows(State::Pending)}};
    test.scheduler.holdingFrom = milliseconds(0);
    EXPECT_FALSE(test.printing.print(kPdf, "Kitchen", 2));
    EXPECT_EQ(test.clock.elapsed(), milliseconds(kTimeoutMs));
    EXPECT_EQ(test.scheduler.cancels.size(), 1u);
}

TEST(CupsPrinting, SubmitsTheFileWithItsCopiesUnderItsOwnFileName)
{
    Rig rig;
    ASSERT_TRUE(rig.printing.print(kPdf, "Kitchen", 3)) << joined(rig.log.lines());
    ASSERT_EQ(rig.scheduler.submissions.size(), 1u);
    const Submission &s = rig.scheduler.submissions[0];
    EXPECT_EQ(s.queue, "Kitchen");
    EXPECT_EQ(s.pdfPath, kPdf);
    // The file name is unique per print, so a later run can tell the job from another under its id.
    EXPECT_EQ(s.title, kTitle);
    EXPECT_EQ(s.copies, 3);
}

// A job an earlier run left in CUPS (Kitchen-42, "doc-a"), by what CUPS shows of it.
struct EarlierCase {
    const char *name;
    std::function<void(FakeScheduler &)> arrange;
    EarlierPrint outcome;
    int endings;
    std::vector<std::string> lines; // the whole log, "%" standing for "CUPS job Kitchen-42"
};

const std::string kEarlierJob = "CUPS job Kitchen-42";

FakeJob Earlier(Timeline timeline, std::string name = "doc-a", std::optional<CupsJobStatus> afterCancel = {})
{
    return FakeJob{std::move(name), FakeClock().start, std::move(timeline), std::move(afterCancel)};
}

const EarlierCase kEarlierCases[] = {
    {"completed",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Completed)}});
     },
     EarlierPrint::Printed,
     0,
     {"% noted earlier completed; recorded as printed."}},
    // A scheduler that does not show job-name can't tell another document; its state is taken.
    {"completed, its name not shown",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Completed)}}, "");
     },
     EarlierPrint::Printed,
     0,
     {"% noted earlier completed; recorded as printed."}},
    {"cancelled",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Canceled, "job-canceled-by-user")}});
     },
     EarlierPrint::PrintAgain,
     1,
     {"% noted earlier was cancelled (job-canceled-by-user); printing again."}},
    {"aborted",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Aborted)}});
     },
     EarlierPrint::PrintAgain,
     1,
     {"% noted earlier was aborted; printing again."}},
    // Gone from the history: its queue's events tell how it ended.
    {"gone, completed as its events tell",
     [](FakeScheduler &s) { s.events[42] = EventOf(State::Completed, "doc-a"); },
     EarlierPrint::Printed,
     0,
     {"% noted earlier completed; recorded as printed."}},
    {"gone, cancelled as its events tell",
     [](FakeScheduler &s) { s.events[42] = EventOf(State::Canceled, "doc-a"); },
     EarlierPrint::PrintAgain,
     1,
     {"% noted earlier was cancelled (as its events tell); printing again."}},
    // Nothing can tell: the note stays, for the count of reprints it carries.
    {"unknown to CUPS and its events",
     [](FakeScheduler &) {},
     EarlierPrint::Unknown,
     0,
     {"% noted earlier is unknown to CUPS (The job does not exist.; no event of it): CUPS can't tell whether "
      "it printed."}},
    {"unknown, its event of another document",
     [](FakeScheduler &s) { s.events[42] = EventOf(State::Completed, "doc-other"); },
     EarlierPrint::Unknown,
     0,
     {"% noted earlier is unknown to CUPS (The job does not exist.; an event of that id names another "
      "document): CUPS can't tell whether it printed."}},
    {"still pending in a queue that can't print",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Pending)}});
         s.holdingFrom = milliseconds(0);
     },
     EarlierPrint::Held,
     0,
     {"% noted earlier is still pending in a queue that can't print now (printer stopped: out of paper); it "
      "is asked about again at the next listing."}},
    // A scheduler whose state was reset gave the id to another print, completed or not.
    {"another document under its id",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Completed)}}, "doc-other");
     },
     EarlierPrint::Unknown,
     0,
     {"% noted earlier is unknown to CUPS (job 42 is now another document; no event of it): CUPS can't tell "
      "whether it printed."}},
    {"another document still pending",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Pending)}}, "doc-other");
     },
     EarlierPrint::Unknown,
     0,
     {"% noted earlier is unknown to CUPS (job 42 is now another document; no event of it): CUPS can't tell "
      "whether it printed."}},
    // Not "no such job": CUPS could not say, so the note is kept and it is asked again later.
    {"state unreadable",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Unreadable("Internal Server Error")}});
     },
     EarlierPrint::Failed,
     0,
     {"% noted earlier: cannot read its state: Internal Server Error; it is asked about again at "
      "the next listing."}},
    {"scheduler unreachable",
     [](FakeScheduler &s) { s.reachable = false; },
     EarlierPrint::Failed,
     0,
     {"% noted earlier: cannot connect to the CUPS server /run/fake-cups.sock: Connection refused",
      "% noted earlier is asked about again at the next listing."}},
    {"pending, then completes",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Pending)}, {500, Shows(State::Completed)}});
     },
     EarlierPrint::Printed,
     0,
     {"% noted earlier is still pending; waiting for it.", "% completed."}},
    {"processing, then aborted",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Processing)}, {300, Shows(State::Aborted, "paper jam")}});
     },
     EarlierPrint::Failed,
     1,
     {"% noted earlier is still processing; waiting for it.", "% aborted: paper jam"}},
    {"held past the limit, cancelled",
     [](FakeScheduler &s) {
         s.jobs[42] =
             Earlier({{0, Shows(State::Held, "job-hold-until-specified")}}, "doc-a", Shows(State::Canceled));
     },
     EarlierPrint::Failed,
     1,
     {"% noted earlier is still held; waiting for it.",
      "% not completed within 1000 ms (held: job-hold-until-specified; printer idle).",
      "Timed-out % was cancelled."}},
    {"pending past the limit, completed at the last look",
     [](FakeScheduler &s) {
         s.jobs[42] = Earlier({{0, Shows(State::Pending)}}, "doc-a", Shows(State::Completed));
     },
     EarlierPrint::Printed,
     0,
     {"% noted earlier is still pending; waiting for it.",
      "% not completed within 1000 ms (pending; printer idle).", "Timed-out % was cancelled.",
      "% completed."}},
};

TEST(CupsPrinting, SettlesEarlierJobsTable)
{
    for (const EarlierCase &c : kEarlierCases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        c.arrange(rig.scheduler);
        NotesSeen notes;
        EXPECT_EQ(rig.printing.settleEarlier(SpooledPrint{"Kitchen", 42, "doc-a"}, notes), c.outcome)
            << joined(rig.log.lines());
        EXPECT_EQ(notes.endings, c.endings);
        EXPECT_TRUE(notes.prints.empty());
        std::vector<std::string> lines = c.lines;
        for (std::string &line : lines)
            line.replace(line.find('%'), 1, kEarlierJob);
        EXPECT_EQ(rig.log.lines(), lines) << joined(rig.log.lines());
        // Within the same time limit as a print, never past it.
        EXPECT_LE(rig.clock.elapsed(), milliseconds(kTimeoutMs));
        EXPECT_TRUE(rig.scheduler.submissions.empty());
    }
}

TEST(EarlierJobAction, CompletedIsRecordedQueuedIsWaitedForAndTheRestPrintsAgain)
{
    const struct {
        std::optional<int> state;
        EarlierJobAction action;
    } cases[] = {
        {static_cast<int>(State::Completed), EarlierJobAction::RecordPrinted},
        {static_cast<int>(State::Pending), EarlierJobAction::Wait},
        {static_cast<int>(State::Held), EarlierJobAction::Wait},
        {static_cast<int>(State::Processing), EarlierJobAction::Wait},
        {static_cast<int>(State::Stopped), EarlierJobAction::Wait},
        {10, EarlierJobAction::Wait},
        {static_cast<int>(State::Canceled), EarlierJobAction::PrintAgain},
        {static_cast<int>(State::Aborted), EarlierJobAction::PrintAgain},
        {std::nullopt, EarlierJobAction::PrintAgain},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state ? std::to_string(*c.state) : "unknown");
        EXPECT_EQ(ActionForEarlierJob(c.state), c.action);
    }
}

} // namespace
} // namespace tulmo::cups_printing_test
