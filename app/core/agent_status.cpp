/*
 * Holds the agent's status in memory: the service switch, the cloud's answers, the job store's
 * writes, the print tool, each printer's state and the count printed today, and tells its listener
 * of every change. A change worth a line passes that line; one that only moves a count or a time
 * passes an empty one. snapshot copies it all out for display, with rows for the routed printers
 * or the default printer alone, and worst folds it into one health. The clock can be replaced, so
 * times and day changes follow whatever it reports.
 */
#include "app/core/agent_status.h"

#include "jobs/print_tool_backend.h"
#include "platform/local_time.h"

#include <chrono>
#include <ctime>
#include <utility>

namespace tulmo {

namespace {

// The default clock: wall-clock milliseconds since the Unix epoch.
int64_t SystemNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// yyyymmdd: what the job store keeps the count of jobs printed under, readable as it stands.
int64_t LocalDay(int64_t ms)
{
    // ms / 1000 drops the milliseconds; tm_year counts from 1900 and tm_mon from 0, hence the
    // offsets in year*10000 + month*100 + day.
    const std::tm local = platform::LocalTime(static_cast<std::time_t>(ms / 1000));
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

std::string PrinterLabel(const std::string &name)
{
    // The empty name is the system default printer in routes and status lines.
    return name.empty() ? "[Windows Default Printer]" : name;
}

bool EndsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

AgentStatus::AgentStatus(Clock clock) : m_clock(std::move(clock))
{
    // Either clock function left empty falls back to the real one, so a test can replace just one.
    if (!m_clock.nowMs)
        m_clock.nowMs = SystemNowMs;
    if (!m_clock.dayOf)
        m_clock.dayOf = LocalDay;
    // Stamped now, so the first jobPrinted compares against a real day.
    m_printedDay = m_clock.dayOf(m_clock.nowMs());
}

void AgentStatus::changed(const std::string &line)
{
    if (m_listener)
        m_listener->statusChanged(line);
}

void AgentStatus::serviceSwitched(bool on)
{
    // Repeats are ignored; switching on also ends any retrying shown.
    if (on == m_serviceOn)
        return;
    m_serviceOn = on;
    if (on)
        m_cloud.retrying = false;
    changed(on ? "Status: service on" : "Status: service off; nothing prints until it is switched on");
}

void AgentStatus::pollAnswered()
{
    // A first answer, before known is set, is announced like a recovery.
    const bool wasAnswering = m_cloud.known && m_cloud.answering;
    m_cloud.known = true;
    m_cloud.answering = true;
    m_cloud.lastGoodMs = m_clock.nowMs();
    m_cloud.reason = {};
    m_cloud.retrying = false;
    if (!wasAnswering)
        changed("Status: cloud answering");
    else if (m_listener)
        m_listener->statusChanged({}); // the time of the last good poll moved
}

void AgentStatus::pollFailed(Reason reason)
{
    // Unknown counts as answering, so the first failure starts the outage clock. Example: Network
    // twice in a row returns early the second time; a later TokenRefused is announced but keeps
    // sinceMs from the first failure.
    const bool wasAnswering = !m_cloud.known || m_cloud.answering;
    if (!wasAnswering && m_cloud.reason == reason)
        return;
    if (wasAnswering)
        m_cloud.sinceMs = m_clock.nowMs();
    m_cloud.known = true;
    m_cloud.answering = false;
    m_cloud.reason = std::move(reason);
    changed("Status: cloud not answering (" + DescribeReason(m_cloud.reason) + ")");
}

void AgentStatus::cloudRetrying(int64_t nextTryMs)
{
    const bool was = m_cloud.retrying;
    m_cloud.retrying = true;
    m_cloud.nextTryMs = nextTryMs;
    // Only the first call announces; later calls just move the next try time and send an empty
    // line.
    changed(was ? std::string() : "Status: trying again to reach the cloud");
}

void AgentStatus::retryEnded()
{
    if (!m_cloud.retrying)
        return;
    m_cloud.retrying = false;
    changed("Status: no longer trying to reach the cloud on its own");
}

AgentStatus::Printer &AgentStatus::printer(const std::string &name)
{
    // operator[] creates a default entry for an unseen name, so any report makes the printer
    // known.
    return m_printers[name];
}

void AgentStatus::setRoutes(const std::vector<std::string> &printerNames)
{
    // An identical list changes nothing and sends no line.
    if (printerNames == m_routes)
        return;
    m_routes = printerNames;
    // Printers no longer routed (nor the default one, when routes exist) are forgotten.
    std::map<std::string, Printer> kept;
    // Example: routes A,B becoming just B keeps B's state and drops A's; with no routes only the
    // default printer's entry survives.
    const std::vector<std::string> shown = m_routes.empty() ? std::vector<std::string>{""} : m_routes;
    for (const std::string &name : shown)
        if (auto it = m_printers.find(name); it != m_printers.end())
            kept.emplace(name, it->second);
    m_printers = std::move(kept);
    std::string line = "Status: printers";
    for (const std::string &name : shown)
        line += " [" + PrinterLabel(name) + "]";
    changed(line);
}

void AgentStatus::failingChanged(const std::string &name, Printer &p, bool wasFailing)
{
    // Called after the change, with the state from before it; sinceMs moves only on the step into
    // failing, and a platform report is preferred to a print failure as the reason.
    if (p.failing() && !wasFailing)
        p.sinceMs = m_clock.nowMs();
    const Reason &reason = p.platform.kind != StatusReason::None ? p.platform : p.printFailure;
    if (p.failing())
        changed("Status: printer " + PrinterLabel(name) + " failing (" + DescribeReason(reason) + ")");
    else if (wasFailing)
        changed("Status: printer " + PrinterLabel(name) + " ready");
}

void AgentStatus::printStarted(const std::string &name)
{
    printer(name).printing = true;
    changed({});
}

void AgentStatus::printSucceeded(const std::string &name)
{
    Printer &p = printer(name);
    const bool wasFailing = p.failing();
    p.printing = false;
    // Printing again is the proof that it works, whatever was said of it before.
    p.printFailure = {};
    p.platform = {};
    // Ready is announced only when it was failing; otherwise the listener just refreshes.
    if (wasFailing)
        failingChanged(name, p, wasFailing);
    else
        changed({});
}

void AgentStatus::printFailed(const std::string &name, Reason reason)
{
    Printer &p = printer(name);
    const bool wasFailing = p.failing();
    p.printing = false;
    // An unspecified reason is stored as PrintFailed.
    if (reason.kind == StatusReason::None)
        reason.kind = StatusReason::PrintFailed;
    // The same reason again while failing only refreshes; a new or first reason goes through
    // failingChanged.
    const bool same = wasFailing && p.printFailure == reason;
    p.printFailure = std::move(reason);
    if (same)
        changed({});
    else
        failingChanged(name, p, wasFailing);
}

void AgentStatus::printHeld(const std::string &name)
{
    // A held job ends printing without recording a failure here.
    printer(name).printing = false;
    changed({});
}

void AgentStatus::platformQueued(const std::string &name, int queuedJobs)
{
    Printer &p = printer(name);
    if (p.platformQueued == queuedJobs)
        return;
    p.platformQueued = queuedJobs;
    changed({});
}

void AgentStatus::printUncertain(const std::string &name)
{
    // The count only grows, and each loss of track is announced.
    ++printer(name).uncertain;
    changed("Status: printer " + PrinterLabel(name) +
            ": the print system lost track of a ticket; it was printed once more or taken as printed");
}

void AgentStatus::platformReport(const std::string &name, Reason reason)
{
    Printer &p = printer(name);
    // An unchanged report sends nothing; otherwise a line follows only if the printer is or was
    // failing.
    if (p.platform == reason)
        return;
    const bool wasFailing = p.failing();
    p.platform = std::move(reason);
    if (p.failing() || wasFailing)
        failingChanged(name, p, wasFailing);
}

void AgentStatus::jobsWaiting(int total, const std::map<std::string, int> &perPrinter,
                              const std::map<std::string, int> &inSpooler)
{
    m_jobsWaiting = total;
    // Every known printer is zeroed first, so one absent from both maps reads 0 rather than its
    // old counts; names new to the maps are created.
    for (auto &[name, p] : m_printers) {
        p.waiting = 0;
        p.inSpooler = 0;
    }
    for (const auto &[name, count] : perPrinter)
        printer(name).waiting = count;
    for (const auto &[name, count] : inSpooler)
        printer(name).inSpooler = count;
    changed({});
}

void AgentStatus::storeWriteFailed(Reason reason, int keptPrints)
{
    if (reason.kind == StatusReason::None)
        reason.kind = StatusReason::StoreFailed;
    // same means already not saving with this reason; sinceMs is stamped only on the step from
    // saving to failing.
    const bool same = !m_store.saving && m_store.reason == reason;
    if (m_store.saving)
        m_store.sinceMs = m_clock.nowMs();
    m_store.saving = false;
    m_store.reason = std::move(reason);
    m_store.keptPrints = keptPrints;
    // A retry that fails the same way changes only the count shown.
    changed(same ? std::string() : "Status: job store not saving (" + DescribeReason(m_store.reason) + ")");
}

void AgentStatus::storeWritten(int keptPrints)
{
    // Ignored while saving; recovery waits until no prints are kept. Example: keptPrints 3
    // refreshes the count and stays failing, while 0 resets the store state and announces it.
    if (m_store.saving)
        return;
    m_store.keptPrints = keptPrints;
    if (keptPrints > 0) {
        changed({});
        return;
    }
    m_store = {};
    changed("Status: job store saving again");
}

void AgentStatus::jobPrinted()
{
    const int64_t today = m_clock.dayOf(m_clock.nowMs());
    // A day change resets the count before this job is added, so the first job of a new day counts
    // 1.
    if (today != m_printedDay) {
        m_printedDay = today;
        m_printedToday = 0;
    }
    ++m_printedToday;
    changed({});
}

void AgentStatus::printToolChecked(bool missing, const std::string &path)
{
    // The path is kept only while missing, so two found states compare equal whatever path was
    // checked.
    const PrintToolStatus now{missing, missing ? path : std::string()};
    if (now == m_printTool)
        return;
    // The old status is kept for its path, which the found-again line names.
    const PrintToolStatus was = std::exchange(m_printTool, now);
    // Said once while it stays missing, however many jobs fail for it meanwhile.
    if (missing)
        changed("Status: print tool missing (" + PrintToolMissingLine(path) +
                "); nothing prints until it is back");
    else if (was.missing)
        changed("Status: print tool found again: " + was.path);
}

void AgentStatus::printedTodayKept(int count)
{
    // Stamped with today, so snapshot shows the count read back from the store.
    m_printedDay = today();
    m_printedToday = count;
    changed({});
}

int64_t AgentStatus::today() const
{
    return m_clock.dayOf(m_clock.nowMs());
}

StatusSnapshot AgentStatus::snapshot() const
{
    StatusSnapshot s;
    s.nowMs = m_clock.nowMs();
    s.serviceOn = m_serviceOn;
    s.cloud = m_cloud;
    s.store = m_store;
    s.printTool = m_printTool;
    s.jobsWaiting = m_jobsWaiting;
    // A count from an earlier day reads as nothing printed today.
    s.printedToday = m_clock.dayOf(s.nowMs) == m_printedDay ? m_printedToday : 0;
    // Rows follow the routes, or the single default printer when none are set; a routed printer
    // not yet heard of gets a bare row.
    const std::vector<std::string> shown = m_routes.empty() ? std::vector<std::string>{""} : m_routes;
    for (const std::string &name : shown) {
        PrinterStatus row;
        row.name = name;
        if (const auto it = m_printers.find(name); it != m_printers.end()) {
            const Printer &p = it->second;
            row.waiting = p.waiting;
            // A platform count of zero or more wins; a negative one leaves the pipeline's own
            // spooler count.
            row.inSpooler = p.platformQueued >= 0 ? p.platformQueued : p.inSpooler;
            row.uncertain = p.uncertain;
            if (p.failing()) {
                row.state = PrinterState::Failing;
                row.sinceMs = p.sinceMs;
                row.reason = p.platform.kind != StatusReason::None ? p.platform : p.printFailure;
            } else if (p.printing) {
                row.state = PrinterState::Printing;
            }
        }
        s.printers.push_back(std::move(row));
    }
    s.health = worst();
    return s;
}

Health AgentStatus::worst() const
{
    // Any global problem makes the whole status Bad before printers are looked at; a cloud never
    // polled does not.
    if (!m_serviceOn || (m_cloud.known && !m_cloud.answering) || !m_store.saving || m_printTool.missing)
        return Health::Bad;
    Health health = m_jobsWaiting > 0 ? Health::Busy : Health::Good;
    const std::vector<std::string> shown = m_routes.empty() ? std::vector<std::string>{""} : m_routes;
    for (const std::string &name : shown) {
        const auto it = m_printers.find(name);
        if (it == m_printers.end())
            continue;
        // Only shown rows are looked up, and a failing one decides Bad at once.
        if (it->second.failing())
            return Health::Bad;
        if (it->second.printing || it->second.waiting > 0)
            health = Health::Busy;
    }
    return health;
}

bool RepeatsMissingTool(const PrintToolStatus &tool, const std::string &line)
{
    // True when line is the missing-tool text already in the status, so it need not be said again.
    return tool.missing && line == PrintToolMissingLine(tool.path);
}

std::string DescribeReason(const Reason &reason)
{
    // Example: OutOfPaper with detail "tray 2" gives "out of paper: tray 2".
    std::string text;
    switch (reason.kind) {
    case StatusReason::None:
        text = "none";
        break;
    case StatusReason::Network:
        text = "network";
        break;
    case StatusReason::TokenRefused:
        text = "token refused";
        break;
    case StatusReason::HttpStatus:
        text = "HTTP status";
        break;
    case StatusReason::OutOfPaper:
        text = "out of paper";
        break;
    case StatusReason::PaperJam:
        text = "paper jam";
        break;
    case StatusReason::CoverOpen:
        text = "cover open";
        break;
    case StatusReason::OutOfToner:
        text = "out of toner";
        break;
    case StatusReason::Offline:
        text = "offline";
        break;
    case StatusReason::Stopped:
        text = "stopped";
        break;
    case StatusReason::NotFound:
        text = "not found";
        break;
    case StatusReason::PrintFailed:
        text = "print failed";
        break;
    case StatusReason::DiskFull:
        text = "disk full";
        break;
    case StatusReason::DiskError:
        text = "disk error";
        break;
    case StatusReason::ReadOnly:
        text = "read-only";
        break;
    case StatusReason::StoreFailed:
        text = "store error";
        break;
    }
    if (!reason.detail.empty())
        text += ": " + reason.detail;
    return text;
}

// Maps a CUPS printer-state-reasons keyword to a reason. Examples: "media-empty-error" loses its
// suffix and is OutOfPaper; "toner-low-warning" is None; "fuser-over-temp-error" matches no entry
// but had a suffix, so PrintFailed; a bare "fuser-over-temp" is None.
StatusReason ReasonFromCupsKeyword(const std::string &keyword)
{
    // Reports and warnings (toner low, media low) are no failure; errors and bare keywords are.
    if (EndsWith(keyword, "-report") || EndsWith(keyword, "-warning"))
        return StatusReason::None;
    std::string base = keyword;
    if (EndsWith(base, "-error"))
        base.resize(base.size() - 6);
    struct Entry {
        const char *keyword;
        StatusReason kind;
    };
    static const Entry kTable[] = {
        {"media-empty", StatusReason::OutOfPaper}, {"media-needed", StatusReason::OutOfPaper},
        {"media-jam", StatusReason::PaperJam},     {"door-open", StatusReason::CoverOpen},
        {"cover-open", StatusReason::CoverOpen},   {"interlock-open", StatusReason::CoverOpen},
        {"toner-empty", StatusReason::OutOfToner}, {"marker-supply-empty", StatusReason::OutOfToner},
        {"offline", StatusReason::Offline},        {"connecting-to-device", StatusReason::Offline},
        {"timed-out", StatusReason::Offline},      {"shutdown", StatusReason::Offline},
        {"paused", StatusReason::Stopped},         {"stopped-partly", StatusReason::Stopped},
        {"stopping", StatusReason::Stopped},
    };
    for (const Entry &entry : kTable)
        if (base == entry.keyword)
            return entry.kind;
    if (base == "none" || base == keyword)
        return StatusReason::None; // unknown bare keywords say nothing certain
    return StatusReason::PrintFailed;
}

} // namespace tulmo
