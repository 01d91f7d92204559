/*
 * Runs one simulated night of the agent under a seeded scheduler, so the same seed and flags
 * replay the same night. chooseWorld picks routes, poll intervals and a print backend (simulated
 * print tool or CUPS), scheduleFaults queues job arrivals, fault episodes, kills and the moment
 * the faults stop, and run installs the checks and drives the scheduler. Successive agent lives,
 * made by startLife and ended by endLife, share one store file, cloud, paper and history. Every
 * broken rule goes through violation, which keeps the first message and halts the scheduler; run
 * then builds a NightResult from the counters, the world summary and the history.
 */
#include "tests/sim/night.h"

#include "jobs/cups_printing.h"
#include "jobs/print_tool_backend.h"
#include "jobs/recent_confirmations.h"
#include "jobs/store/job_prints.h"
#include "jobs/store/spooled_prints.h"
#include "tests/sim/agent_life.h"
#include "tests/sim/cloud.h"
#include "tests/sim/fault_disk.h"
#include "tests/sim/history.h"
#include "tests/sim/invoices.h"
#include "tests/sim/paper.h"
#include "tests/sim/print_tool.h"
#include "tests/sim/sim_cups.h"
#include "tests/support/temp_store.h"

#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace tulmo::sim {

namespace {

// Durations are in milliseconds: kMinute is 60,000, and main divides simulated time by the same
// figure to print minutes.
constexpr Ms kSecond = 1000;
constexpr Ms kMinute = 60 * kSecond;
// checkAfterEvent fails a night once the scheduler has run more events than this, so a night that
// keeps producing work still ends.
constexpr uint64_t kMaxEvents = 3'000'000;
// The queue CUPS prints on when no printer is routed.
const char *const kDefaultQueue = "Default";
// Once the faults stop, jobs that wait are confirmed one after another, never this long apart.
constexpr Ms kLivenessBound = 30 * kMinute;

// One way a ticket can come out. m_routes always holds at least one: the default printer's, when
// the night routes no printer.
struct Route {
    int64_t rowId = 0;   // 0: the default printer, when no printer is routed
    std::string key;     // its print record key
    std::string printer; // the printer's name ("" for the default printer)
};

// Sends the agent's log lines into the night's history with an "agent: " prefix, so a failed night
// shows them in order among the world's events. Both methods write the same way.
class HistoryLog final : public LogSink {
public:
    explicit HistoryLog(History &history) : m_history(history) {}
    void addLog(const std::string &line) override { m_history.add("agent: " + line); }
    void appendDirect(const std::string &line) override { m_history.add("agent: " + line); }

private:
    History &m_history;
};

// All the state of one night. Members are built in declaration order, so m_scheduler, made from
// the seed, exists before m_history, m_cloud, m_paper and m_log, which take it or each other by
// reference. m_life is the running agent; m_dying holds a killed one whose worker has not yet
// unwound.
class Night {
public:
    explicit Night(const NightOptions &options);
    // A night cut short may leave the disk failing: the next one starts on a working disk.
    ~Night() { FaultDisk::setFault(DiskFault::None); }
    NightResult run();

private:
    void chooseWorld();
    void scheduleFaults();
    void startLife();
    // Ends the life under way (killed: anywhere; else in order) and starts the next one later.
    void endLife(bool killed, const std::string &why);
    void checkAfterEvent();
    void checkLiveness();
    // Once the faults stop, jobs must keep being confirmed until none is left.
    void checkProgress();
    void violation(const std::string &what);
    // A click or a question of the main window, run as the window runs its handlers.
    void windowEvent(const std::function<void()> &handler);
    std::string routeOfPrinter(const std::string &printer) const;

    NightOptions m_options;
    Scheduler m_scheduler;
    History m_history;
    ClientValues m_client;
    PollIntervals m_intervals;
    Cloud m_cloud;
    Paper m_paper;
    HistoryLog m_log;
    std::vector<Route> m_routes;
    std::unique_ptr<SimPrintTool> m_tool;
    std::unique_ptr<SimCups> m_cups;
    std::unique_ptr<CupsPrinting> m_cupsPrinting;
    PrintBackend *m_backend = nullptr;
    std::unique_ptr<SimInvoices> m_invoices;
    test::TempStore m_db;
    std::unique_ptr<AgentLife> m_life;
    std::unique_ptr<AgentLife> m_dying;
    // Counts lives started; each new AgentLife takes it as its number.
    int m_lives = 0;
    // Its address goes to each life; above zero while a settings window's loop runs, and endLife
    // and the worker's scheduled clicks wait until it is zero.
    int m_modalDepth = 0;
    int m_eventsSinceMemoryCheck = 0;
    // Set when the faults stop; afterwards kills are ignored and no kill follows a ticket.
    bool m_calm = false;
    bool m_backlog = false;
    Ms m_calmAt = 0;
    // checkProgress measures the wait from the later of m_calmAt and this.
    Ms m_lastConfirmationAt = 0;
    double m_windowKillChance = 0;
    // Second tickets a kill allowed: the ticket was out and its record not yet in the store.
    std::map<std::pair<int64_t, std::string>, int> m_allowed;
    // Second tickets that m_allowed excused, and tickets CUPS no longer traced; both are reported,
    // neither fails the night.
    uint64_t m_windowDuplicates = 0;
    uint64_t m_untracedReprints = 0;
    // The first violation's message; once set, no new life starts and run's loops stop.
    std::string m_failure;
    std::ostringstream m_summary;
};

Night::Night(const NightOptions &options)
    : m_options(options), m_scheduler(options.seed), m_history(m_scheduler, options.verbose),
      m_cloud(m_scheduler, m_history, m_client), m_paper(m_history), m_log(m_history)
{
    // The client values are the same on every night; only the options and the scheduler's draws
    // differ.
    m_client.apiBaseUrl = "https://api.sim.invalid/index.php";
    m_client.printPageUrl = "https://app.sim.invalid/factors/print";
    m_client.agentPass = "sim";
    m_client.cipherKey = "kotulkotul";
    m_client.tulmoId = 30380;
    m_client.pcNumber = 1;
    m_client.reportId = 0;
    m_client.clientToken = "sim-token";
    // The store's file is closed here: each life opens it as the program does.
    m_db.store.UniConnection1.close();
}

// Maps a spooler's printer name to the route key its tickets count under; the unnamed default
// route also matches the "Default" queue. An unknown name yields a descriptive text instead of a
// key, so its tickets are counted apart from every route.
std::string Night::routeOfPrinter(const std::string &printer) const
{
    for (const Route &route : m_routes)
        if (route.printer == printer || (route.printer.empty() && printer == kDefaultQueue))
            return route.key;
    return "printer '" + printer + "' that no route names";
}

// Draws from the scheduler in a fixed order; reordering or adding draws here changes what every
// seed replays.
void Night::chooseWorld()
{
    // A backlog night prints on the default printer alone, so its thousands of jobs take hours,
    // not a day.
    m_backlog = m_options.hugeReplies && m_scheduler.chance(0.5);
    // Zero to three routes; for example two routes give printer rows 1 "Counter" and 2 "Kitchen".
    const int routes = m_backlog ? 0 : static_cast<int>(m_scheduler.uniform(0, 3));
    {
        // The braces end setup's lifetime before the backends and the first life are made.
        Database setup;
        setup.openExisting(m_db.path());
        for (int i = 1; i <= routes; ++i) {
            const std::string name = std::string(i == 1 ? "Counter" : i == 2 ? "Kitchen" : "Bar");
            const int copies = static_cast<int>(m_scheduler.uniform(1, 2));
            // Each row's ID equals its route's rowId, and PrintCount is one or two copies.
            setup.exec("insert into Printers(ID,PrinterName,PrintCount,PrintFile,PrintName) values(" +
                       std::to_string(i) + ",'" + name + "'," + std::to_string(copies) + ",'','" + name +
                       "')");
            m_routes.push_back(Route{i, RoutePrintKey(i), name});
        }
    }
    if (m_routes.empty())
        m_routes.push_back(Route{0, kDefaultPrinterKey, ""});

    const Ms normal[] = {500, 1000, 3000, 5000, 15000};
    // uniform includes both ends, so the index runs over all five intervals.
    m_intervals.normal = normal[m_scheduler.uniform(0, 4)];
    m_intervals.error = m_scheduler.chance(0.5) ? 1000 : 5000;

    auto jobOf = [](const std::string &path) { return SimInvoices::JobOfFile(path); };
    auto routeOf = [this](const std::string &printer) { return routeOfPrinter(printer); };
    // A kill the moment a ticket is out, before the agent hears of it.
    auto afterPaper = [this] {
        if (!m_calm && m_scheduler.chance(m_windowKillChance))
            m_scheduler.at(m_scheduler.now(), 0,
                           [this] { endLife(true, "killed between a ticket and its record"); });
    };
    if (m_scheduler.chance(0.5)) {
        m_tool = std::make_unique<SimPrintTool>(m_scheduler, m_history, m_paper, routeOf, jobOf);
        m_tool->afterPaper = afterPaper;
        m_backend = m_tool.get();
        m_summary << "print tool";
    } else {
        m_cups = std::make_unique<SimCups>(m_scheduler, m_history, m_paper, routeOf, jobOf);
        m_cups->afterPaper = afterPaper;
        // Each route gets a queue, the unnamed one as "Default"; "Default" is also added and made
        // the default so it exists when every route names a printer.
        for (const Route &route : m_routes)
            m_cups->addQueue(route.printer.empty() ? kDefaultQueue : route.printer);
        m_cups->setDefault(kDefaultQueue);
        m_cups->addQueue(kDefaultQueue);
        // A spooler without job history is drawn only on nights run with --forgetful-spooler, then
        // on half of them.
        if (m_options.forgetfulSpooler && m_scheduler.chance(0.5)) {
            m_cups->setForgetful(true);
            m_summary << "CUPS without a job history";
        } else {
            m_summary << "CUPS";
        }
        m_cupsPrinting = std::make_unique<CupsPrinting>(m_log, *m_cups, *m_cups, kPrintToolTimeoutMs);
        m_backend = m_cupsPrinting.get();
    }
    // The invoices print through whichever backend m_backend points at.
    m_invoices = std::make_unique<SimInvoices>(m_scheduler, m_history, m_cloud, *m_backend, m_log);

    const double windowChances[] = {0, 0.02, 0.1};
    m_windowKillChance = windowChances[m_scheduler.uniform(0, 2)];
    m_summary << ", " << routes << " route(s), poll every " << m_intervals.normal << " ms";
}

void Night::scheduleFaults()
{
    // The faulty period lasts 5 to 40 minutes; every arrival, episode start and kill is drawn
    // within it.
    const Ms faultyFor = m_scheduler.uniform(5, 40) * kMinute;
    // Jobs come in ones and twos, with a rush now and then.
    for (Ms t = m_scheduler.uniform(1, 60) * kSecond; t < faultyFor;
         t += m_scheduler.uniform(1, 60) * kSecond) {
        // One gap in about 33 brings a rush of 10 to 200 jobs; the rest bring one to three.
        const int count = m_scheduler.chance(0.03) ? static_cast<int>(m_scheduler.uniform(10, 200))
                                                   : static_cast<int>(m_scheduler.uniform(1, 3));
        m_scheduler.at(t, 0, [this, count] { m_cloud.post(count, 0.05); });
    }
    if (m_backlog) {
        // More jobs in one reply than the agent once remembered confirmations of (4,096).
        const int backlog = static_cast<int>(m_scheduler.uniform(4500, 6000));
        // Posted at once, before the first life starts, rather than scheduled.
        m_cloud.post(backlog, 0);
        m_summary << ", a backlog of " << backlog;
    }

    // Up to 12 episodes, each 5 s to 3 min long; the lag episode lasts four times its length. Ends
    // falling after the calm only restore what the calm already cleared.
    const int episodes = static_cast<int>(m_scheduler.uniform(0, 12));
    for (int i = 0; i < episodes; ++i) {
        const Ms start = m_scheduler.uniform(0, faultyFor);
        const Ms length = m_scheduler.uniform(5 * kSecond, 3 * kMinute);
        switch (m_scheduler.uniform(0, 5)) {
        case 0: {
            const auto fault = static_cast<CloudFault>(m_scheduler.uniform(1, 6));
            m_scheduler.at(start, 0, [this, fault] {
                m_cloud.setFault(fault);
                m_history.add("world: the cloud fails (" + std::to_string(static_cast<int>(fault)) + ")");
            });
            m_scheduler.at(start + length, 0, [this] {
                m_cloud.setFault(CloudFault::None);
                m_history.add("world: the cloud answers again");
            });
            break;
        }
        case 1: {
            const Ms lag = m_scheduler.uniform(1, 180) * kSecond;
            m_scheduler.at(start, 0, [this, lag] {
                m_cloud.setLag(lag);
                m_cloud.setRepeats(true);
                m_history.add("world: the cloud's listings lag up to " + std::to_string(lag / kSecond) +
                              " s");
            });
            m_scheduler.at(start + 4 * length, 0, [this] {
                m_cloud.setLag(0);
                m_cloud.setRepeats(false);
                m_history.add("world: the cloud's listings are up to date");
            });
            break;
        }
        case 2:
            m_scheduler.at(start, 0, [this] {
                m_invoices->setPrintPageDown(true);
                m_history.add("world: the invoice print page is down");
            });
            m_scheduler.at(start + length, 0, [this] {
                m_invoices->setPrintPageDown(false);
                m_history.add("world: the invoice print page is up");
            });
            break;
        case 3: {
            const DiskFault fault = m_scheduler.chance(0.5) ? DiskFault::Full : DiskFault::IoError;
            m_scheduler.at(start, 0, [this, fault] {
                FaultDisk::setFault(fault);
                m_history.add(std::string("world: the disk ") +
                              (fault == DiskFault::Full ? "is full" : "fails"));
            });
            m_scheduler.at(start + length, 0, [this] {
                FaultDisk::setFault(DiskFault::None);
                m_history.add("world: the disk takes writes again");
            });
            break;
        }
        case 4: {
            const Route &route = m_routes[static_cast<size_t>(
                m_scheduler.uniform(0, static_cast<int64_t>(m_routes.size()) - 1))];
            // On print-tool nights a printer either exits with an error or hangs, and the CUPS
            // cases below are never reached.
            if (m_tool) {
                const ToolFault fault = m_scheduler.chance(0.5) ? ToolFault::ExitCode : ToolFault::Hang;
                m_scheduler.at(start, 0, [this, printer = route.printer, fault] {
                    m_tool->setFault(printer, fault);
                    m_history.add("world: printer '" + printer + "' " +
                                  (fault == ToolFault::Hang ? "hangs" : "fails"));
                });
                m_scheduler.at(start + length, 0, [this, printer = route.printer] {
                    m_tool->setFault(printer, ToolFault::None);
                    m_history.add("world: printer '" + printer + "' prints again");
                });
                break;
            }
            const std::string queue = route.printer.empty() ? kDefaultQueue : route.printer;
            // The history purge and the restart with true are drawn only on nights run with
            // --forgetful-spooler; restarts last at most a minute.
            switch (m_scheduler.uniform(0, m_options.forgetfulSpooler ? 5 : 3)) {
            case 0:
                m_scheduler.at(start, 0, [this, queue] { m_cups->setStopped(queue, true); });
                m_scheduler.at(start + length, 0, [this, queue] { m_cups->setStopped(queue, false); });
                break;
            case 1:
                m_scheduler.at(start, 0, [this, queue] { m_cups->setAccepting(queue, false); });
                m_scheduler.at(start + length, 0, [this, queue] { m_cups->setAccepting(queue, true); });
                break;
            case 2:
                m_scheduler.at(start, 0, [this, queue] { m_cups->setAborting(queue, true); });
                m_scheduler.at(start + length, 0, [this, queue] { m_cups->setAborting(queue, false); });
                break;
            case 3:
                m_scheduler.at(start, 0,
                               [this, length] { m_cups->restart(std::min<Ms>(length, kMinute), false); });
                break;
            case 4:
                m_scheduler.at(start, 0, [this] { m_cups->purgeHistory(); });
                break;
            default:
                m_scheduler.at(start, 0,
                               [this, length] { m_cups->restart(std::min<Ms>(length, kMinute), true); });
                break;
            }
            break;
        }
        case 5: {
            // The worker at the counter: the settings window, or the program closed and opened again.
            const int what = static_cast<int>(m_scheduler.uniform(0, 1));
            // Skipped when no life runs or a window is already open. After the settings window,
            // the service is restarted 1 to 10 s later, but only if the same life still runs with
            // its service off.
            m_scheduler.at(start, 0, [this, what, length] {
                if (!m_life || m_modalDepth > 0)
                    return;
                if (what == 0) {
                    AgentLife *life = m_life.get();
                    windowEvent([&] {
                        life->requestSettings(std::min<Ms>(length, kMinute), [this, life] {
                            m_scheduler.after(m_scheduler.uniform(kSecond, 10 * kSecond), 0, [this, life] {
                                if (m_life.get() == life && !life->serviceOn())
                                    windowEvent([&] { life->startService(); });
                            });
                        });
                    });
                } else {
                    windowEvent([&] { m_life->requestQuit(); });
                }
            });
            break;
        }
        }
    }
    // Up to five kills inside the faulty period; endLife ignores any that fall after the calm.
    const int kills = static_cast<int>(m_scheduler.uniform(0, 5));
    for (int i = 0; i < kills; ++i)
        m_scheduler.at(m_scheduler.uniform(0, faultyFor), 0, [this] { endLife(true, "killed"); });

    // The calm: every fault is cleared, progress checks begin, and a service the worker left off
    // is started again if no window is open.
    m_scheduler.at(faultyFor, 0, [this] {
        m_calm = true;
        m_cloud.setFault(CloudFault::None);
        m_cloud.setLag(0);
        m_cloud.setRepeats(false);
        m_invoices->setPrintPageDown(false);
        FaultDisk::setFault(DiskFault::None);
        if (m_tool)
            m_tool->clearFaults();
        if (m_cups)
            m_cups->clearFaults();
        m_history.add("world: the faults stop");
        m_calmAt = m_scheduler.now();
        checkProgress();
        if (m_life && !m_life->serviceOn() && m_modalDepth == 0)
            windowEvent([&] { m_life->startService(); });
    });
    m_summary << ", " << faultyFor / kMinute << " min of faults (" << episodes << " episode(s), " << kills
              << " kill(s)), window kills " << m_windowKillChance;
}

void Night::startLife()
{
    // A failed night starts no more lives, so the history ends near the failure.
    if (!m_failure.empty())
        return;
    ++m_lives;
    // The end and the disposal of the dying life are each scheduled as their own event at the
    // current time rather than run inside the life's call.
    LifeWorld world{
        m_scheduler,
        m_history,
        m_cloud,
        *m_invoices,
        m_db.path(),
        [this](const std::string &what) { violation(what); },
        [this] { m_scheduler.at(m_scheduler.now(), 0, [this] { endLife(false, "ended in order"); }); },
        &m_modalDepth,
        [this] { m_scheduler.at(m_scheduler.now(), 0, [this] { m_dying.reset(); }); }};
    m_life = std::make_unique<AgentLife>(world, m_lives, m_client, m_intervals);
    m_life->start();
}

// While a window is open the end is retried every second. Before the life goes, each unconfirmed
// job's pair that is out on paper or live in CUPS, with neither a record in the store nor a note
// of its newest document, earns one more allowed ticket. For example job 7 out once on a route
// with no record: m_allowed becomes 1, so a second ticket counts as a window duplicate and a third
// fails unless CUPS lost its trace.
void Night::endLife(bool killed, const std::string &why)
{
    if (!m_life)
        return;
    if (m_modalDepth > 0) {
        // A kill inside the settings window's loop would pull the window's own stack away.
        m_scheduler.after(kSecond, 0, [this, killed, why] { endLife(killed, why); });
        return;
    }
    if (killed && m_calm)
        return;
    // What a restart may print again: a ticket out whose record (or spooled note) the store does
    // not hold yet, of a job not confirmed.
    std::set<std::pair<int64_t, std::string>> out;
    for (const auto &[pair, count] : m_paper.all())
        out.insert(pair);
    if (m_cups)
        for (const auto &pair : m_cups->livePrints())
            out.insert(pair);
    for (const auto &pair : out) {
        const auto &[job, route] = pair;
        const auto it = m_cloud.jobs().find(job);
        if (it == m_cloud.jobs().end() || it->second.confirmed)
            continue;
        std::set<std::string> recorded;
        std::map<std::string, SpooledPrint> noted;
        // A store that cannot be read, as when the disk fails, leaves both sets empty and the pair
        // counts as unrecorded.
        try {
            recorded = PrintedOn(m_life->store(), job);
            noted = SpooledPrintsOf(m_life->store(), job);
        } catch (const std::exception &) {
        }
        // A note names the print that came out (or may still): asked about after the restart.
        const auto note = noted.find(route);
        // Only a note of the newest document: one of an older print leaves a reprint unaccounted.
        const bool noteHolds =
            note != noted.end() && m_cups && m_cups->newestDocumentOut(job, route) == note->second.document;
        if (!recorded.contains(route) && !noteHolds) {
            ++m_allowed[pair];
            m_history.add("world: the kill leaves job " + std::to_string(job) + " on " + route +
                          " out but unrecorded");
        }
    }
    m_history.add("life " + std::to_string(m_life->number()) + " " + why);
    // A life whose kill completes goes now; otherwise m_dying keeps it until its disposal callback
    // fires. The next life starts 1 to 20 s later.
    if (m_life->kill())
        m_life.reset();
    else
        m_dying = std::move(m_life); // goes once its worker has unwound
    m_scheduler.after(m_scheduler.uniform(kSecond, 20 * kSecond), 0, [this] { startLife(); });
}

// Reschedules itself every minute while jobs are pending, and stops once none is; no arrivals are
// scheduled after the calm. For example, calm at 40 min, last confirmation at 45, a check at 76
// finds 31 min and fails the night.
void Night::checkProgress()
{
    const std::vector<int64_t> pending = m_cloud.pending();
    if (pending.empty())
        return;
    const Ms since = m_scheduler.now() - std::max(m_calmAt, m_lastConfirmationAt);
    if (since > kLivenessBound) {
        violation(std::to_string(pending.size()) + " job(s) listed and none confirmed for " +
                  std::to_string(since / kMinute) + " min after the faults stopped; the first is " +
                  std::to_string(pending.front()));
        return;
    }
    m_scheduler.after(kMinute, 0, [this] { checkProgress(); });
}

// An error escaping a handler is written to the history as an error box and the night goes on.
void Night::windowEvent(const std::function<void()> &handler)
{
    // As the window's handlers are guarded: an error that escapes goes to the error box.
    try {
        handler();
    } catch (const std::exception &e) {
        m_history.add(std::string("error box: ") + e.what());
    }
}

void Night::violation(const std::string &what)
{
    if (!m_failure.empty())
        return;
    m_failure = what;
    m_history.add("BROKEN: " + what);
    // Halting stops the scheduler; run's stop conditions also test m_failure, so both loops end.
    m_scheduler.halt();
}

// Called after every scheduler event. The memory checks run every 256th event while a life runs:
// confirmations may not exceed those of the last 10 min plus twice the largest listing, e.g. 30
// recent and listings of 200 allow 430; kept print records may not exceed the (job, route) pairs
// with tickets out.
void Night::checkAfterEvent()
{
    // A night that never settles (a reprint at every listing, say) must still end.
    if (m_scheduler.events() > kMaxEvents)
        violation("the night did not settle within " + std::to_string(kMaxEvents) + " events");
    if (!m_life || ++m_eventsSinceMemoryCheck < 256)
        return;
    m_eventsSinceMemoryCheck = 0;
    // What the pipeline remembers between jobs stays within what a listing can still name: the
    // confirmations of the lag window and of the replies in hand.
    JobPipeline &jobs = m_life->core().jobs();
    size_t recent = 0;
    for (const auto &[id, job] : m_cloud.jobs())
        recent += job.confirmed && job.confirmedAt >= m_scheduler.now() - 10 * kMinute;
    if (jobs.rememberedConfirmations() > recent + 2 * m_cloud.largestListing())
        violation("the pipeline remembers " + std::to_string(jobs.rememberedConfirmations()) +
                  " confirmations, with " + std::to_string(recent) +
                  " in the last 10 min and listings of at most " + std::to_string(m_cloud.largestListing()) +
                  " jobs");
    if (static_cast<size_t>(jobs.keptPrints()) > m_paper.all().size())
        violation("the pipeline keeps " + std::to_string(jobs.keptPrints()) +
                  " print records, more than tickets out");
}

// Runs once the night has settled: each job of jobTyp 0 must be confirmed and have a ticket on
// every route; other job types are not checked.
void Night::checkLiveness()
{
    for (const auto &[id, job] : m_cloud.jobs()) {
        if (job.jobTyp != 0)
            continue;
        if (!job.confirmed) {
            violation("job " + std::to_string(id) + " is still not confirmed after the faults stopped");
            return;
        }
        for (const Route &route : m_routes)
            if (m_paper.count(id, route.key) == 0) {
                violation("job " + std::to_string(id) + " was confirmed without a ticket on " + route.key);
                return;
            }
    }
}

NightResult Night::run()
{
    chooseWorld();
    scheduleFaults();

    // count is the pair's tickets so far. The first is always fine; then up to one more per kill
    // window, then one more per print CUPS can no longer trace; beyond that the night fails.
    m_paper.onOut = [this](int64_t job, const std::string &route, int count) {
        if (count <= 1)
            return;
        const auto allowed = m_allowed.find({job, route});
        const int windows = allowed == m_allowed.end() ? 0 : allowed->second;
        if (count <= 1 + windows) {
            ++m_windowDuplicates;
            return;
        }
        // A ticket nothing in CUPS tells of any more may be printed once more, never again.
        if (m_cups && count <= 1 + windows + m_cups->untraceable(job, route)) {
            ++m_untracedReprints;
            return;
        }
        violation("job " + std::to_string(job) + " came out " + std::to_string(count) + " times on " + route);
    };
    // A job may be confirmed only after a ticket is out on every route.
    m_cloud.onConfirmed = [this](const CloudJob &job) {
        m_lastConfirmationAt = m_scheduler.now();
        for (const Route &route : m_routes)
            if (m_paper.count(job.id, route.key) == 0)
                violation("job " + std::to_string(job.id) + " was confirmed with no ticket on " + route.key);
    };
    m_scheduler.afterEvent = [this] { checkAfterEvent(); };

    m_scheduler.at(0, 0, [this] { startLife(); });
    const auto failed = [this] { return !m_failure.empty(); };
    // The faulty part, then at most an hour for every job to come out once the faults stop.
    m_scheduler.runUntil(std::numeric_limits<Ms>::max() / 4, [this, &failed] {
        return failed() || (m_calm && m_life && m_cloud.pending().empty() &&
                            !m_life->core().jobs().running() && !m_life->core().jobs().replyWaiting());
    });
    if (!failed()) {
        // Polling goes on: the next poll reaches the cloud within its interval and a time-out.
        const uint64_t polls = m_cloud.polls();
        const Ms settled = m_scheduler.now();
        const Ms bound = std::max<Ms>(m_intervals.normal, m_intervals.error) + kMinute;
        m_scheduler.runUntil(settled + bound,
                             [this, polls, &failed] { return failed() || m_cloud.polls() > polls; });
        if (!failed() && m_cloud.polls() == polls)
            violation("no poll within " + std::to_string(bound / kSecond) + " s once every job was done");
    }
    if (!failed())
        checkLiveness();

    NightResult result;
    result.ok = m_failure.empty();
    result.events = m_scheduler.events();
    result.simulated = m_scheduler.now();
    result.jobs = m_cloud.jobs().size();
    result.tickets = m_paper.total();
    result.lives = static_cast<uint64_t>(m_lives);
    result.windowDuplicates = m_windowDuplicates;
    result.untracedReprints = m_untracedReprints;
    result.summary = m_summary.str();
    // The failure text holds the message, the world summary and the whole history, for the replay
    // line main prints.
    if (!result.ok) {
        std::ostringstream out;
        out << m_failure << "\n  world: " << result.summary << "\n" << m_history.text();
        result.failure = out.str();
    }
    return result;
}

} // namespace

NightResult RunNight(const NightOptions &options)
{
    // The disk works before a night's store is made, whatever the last night left it doing.
    FaultDisk::install();
    Night night(options);
    NightResult result = night.run();
    return result;
}

} // namespace tulmo::sim
