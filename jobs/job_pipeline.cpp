#include "jobs/job_pipeline.h"

#include "jobs/job.h"
#include "jobs/store/job_prints.h"
#include "jobs/store/sqlite_error.h"
#include "platform/agent_error.h"
#include "platform/free_memory.h"
#include "platform/text.h"
#include "platform/time_scale.h"
#include "token/invoice_token.h"

#include <algorithm>

namespace tulmo {

namespace {

// Hands what the print system does with a route's print from the worker to the main thread,
// where the store is written. The queue keeps order: a note is taken before the backend's next
// log line shows, and both kinds before the print's own completion.
class HandedBackNotes final : public SpoolNotes {
public:
    using Note = std::function<void(const std::optional<SpooledPrint> &)>; // empty: ended
    HandedBackNotes(std::shared_ptr<HandBackQueue> queue, Note note)
        : m_queue(std::move(queue)), m_note(std::move(note))
    {
    }
    void accepted(const SpooledPrint &print) override
    {
        m_queue->post([note = m_note, print] { note(print); });
    }
    void ended() override
    {
        m_queue->post([note = m_note] { note(std::nullopt); });
    }

private:
    std::shared_ptr<HandBackQueue> m_queue;
    Note m_note;
};

} // namespace

JobPipeline::JobPipeline(Parts parts)
    : m_client(parts.client), m_store(parts.store), m_log(parts.log), m_steps(parts.steps),
      m_printer(parts.printer), m_service(parts.service),
      m_confirmation(parts.store, parts.log,
                     [&service = parts.service](int64_t id) { return service.sendPrintConfirmation(id); }),
      m_queue(std::move(parts.queue))
{
}

// --- replies and what waits for them ---------------------------------------------------------

bool JobPipeline::canTakeJobs() const
{
    return m_storeOpen && !m_settingsOpen && !m_waitingSettings && !m_waitingQuit && !m_quitting;
}

void JobPipeline::takeReply(uint64_t pollNumber, std::shared_ptr<const JsonValue> reply)
{
    auto next = std::make_unique<Reply>(Reply{pollNumber, std::move(reply), 0, m_clock(), m_wallClock()});
    if (!m_reply && !m_waitingReply && canTakeJobs()) {
        startReply(std::move(next));
        return;
    }
    m_waitingReply = std::move(next);
    postWaiting();
}

void JobPipeline::afterJobs(std::function<void()> step)
{
    if (!m_reply && !m_waitingReply) {
        step();
        return;
    }
    m_afterJobs.push_back(std::move(step));
}

void JobPipeline::startReply(std::unique_ptr<Reply> reply)
{
    m_reply = std::move(reply);
    m_takenInReply.clear();
    m_confirmed.forgetBefore(forgetConfirmationsBefore());
    nextJob();
}

void JobPipeline::nextJob()
{
    // A job that ends at once (ignored, or an error) goes straight on with the next element.
    while (m_reply) {
        // The settings window or the end of the program waits: the rest of this reply is left
        // for a later listing.
        if (!canTakeJobs() || m_reply->next >= m_reply->array->elements().size()) {
            endReply();
            return;
        }
        const JsonValue &element = m_reply->array->elements()[m_reply->next++];
        if (!element.isObject())
            continue;
        m_jobRunning = true;
        bool started = false;
        try {
            started = take(element);
        } catch (...) {
            m_print.reset();
            m_jobRunning = false;
            fail(std::current_exception());
            continue;
        }
        if (started)
            return; // its last step calls jobDone()
        m_jobRunning = false;
    }
}

void JobPipeline::jobDone()
{
    m_print.reset();
    m_jobRunning = false;
    nextJob();
}

void JobPipeline::endReply()
{
    m_reply.reset();
    postWaiting();
    if (m_waitingReply)
        return; // its end runs what waits for the jobs
    // A reply's tree, its jobs' rows and their lines leave free holes all through the heap, below
    // blocks still in use, which the allocator would keep: 5,000 jobs left 14 MB behind.
    platform::ReturnFreeMemory();
    auto steps = std::move(m_afterJobs);
    m_afterJobs.clear();
    for (auto &after : steps)
        after();
}

void JobPipeline::step(const std::function<void()> &work)
{
    try {
        work();
    } catch (...) {
        fail(std::current_exception());
        jobDone();
    }
}

void JobPipeline::fail(std::exception_ptr error)
{
    // Shown by the queue's guard as a hand-back of its own; the reply goes on meanwhile.
    m_queue->post([error] { std::rethrow_exception(error); });
}

void JobPipeline::storeOpened()
{
    m_storeOpen = true;
    postWaiting();
}

void JobPipeline::requestSettings(std::function<void()> open)
{
    if (m_jobRunning || m_reply || m_settingsOpen) {
        m_waitingSettings = std::move(open);
        postWaiting();
        return;
    }
    m_settingsOpen = true;
    try {
        open(); // the window is modal; no job runs meanwhile
    } catch (...) {
        m_settingsOpen = false;
        postWaiting();
        throw;
    }
    m_settingsOpen = false;
    postWaiting();
}

void JobPipeline::requestQuit(std::function<void()> quit)
{
    if (m_jobRunning || m_reply) {
        m_waitingQuit = std::move(quit);
        return;
    }
    m_quitting = true;
    quit();
}

void JobPipeline::postWaiting()
{
    const bool anythingWaits = m_waitingQuit || m_waitingSettings || m_waitingReply;
    if (!anythingWaits || m_waitingPosted || m_reply)
        return;
    m_waitingPosted = true;
    m_queue->post([weak = std::weak_ptr<JobPipeline *>(m_self)] {
        if (const auto self = weak.lock())
            (*self)->runWaiting();
    });
}

void JobPipeline::runWaiting()
{
    m_waitingPosted = false;
    if (m_reply)
        return; // the end of the reply posts this again
    if (m_waitingQuit) {
        auto quit = std::move(m_waitingQuit);
        m_waitingQuit = nullptr;
        m_quitting = true;
        quit();
        return;
    }
    if (m_quitting)
        return;
    if (m_waitingSettings && !m_settingsOpen) {
        auto open = std::move(m_waitingSettings);
        m_waitingSettings = nullptr;
        requestSettings(std::move(open));
        return;
    }
    if (!m_waitingReply || !canTakeJobs())
        return;
    startReply(std::move(m_waitingReply));
}

// --- the steps -------------------------------------------------------------------------------

std::set<std::string> JobPipeline::printedOn(int64_t id)
{
    std::set<std::string> done = PrintedOn(m_store, id);
    done.merge(m_kept.of(id));
    return done;
}

bool JobPipeline::recordKeptPrints(int64_t id)
{
    if (!m_kept.holds(id))
        return true;
    try {
        m_kept.recordEach(id, [&](const std::string &key) { RecordPrinted(m_store, id, key); });
    } catch (const AgentError &error) {
        m_log.addLog("The job store still does not take the print records of job " + std::to_string(id) +
                     ": " + error.what() + ". They stay in memory; the job is not printed again");
        storeWriteFailed(error);
        return false;
    }
    m_log.addLog("The print records of job " + std::to_string(id) + " are written to the job store now");
    storeWritten();
    return true;
}

void JobPipeline::storeWrite(const std::function<void()> &write)
{
    try {
        write();
    } catch (const AgentError &error) {
        if (error.className() == kSQLiteErrorClass)
            storeWriteFailed(error);
        throw;
    }
    storeWritten();
}

void JobPipeline::storeWriteFailed(const std::exception &error)
{
    m_storeFailing = true;
    if (m_events)
        m_events->storeWriteFailed(StoreWriteFailureOf(error), keptPrints());
}

void JobPipeline::storeWritten()
{
    if (!m_storeFailing)
        return;
    const int kept = keptPrints();
    // Writes that commit while records still wait in memory leave the trouble shown: those
    // prints are not saved yet.
    m_storeFailing = kept > 0;
    if (m_events)
        m_events->storeWritten(kept);
}

bool JobPipeline::printedEverywhere(int64_t id)
{
    const std::vector<PrinterRoute> routes = Routes(m_store);
    const std::set<std::string> done = printedOn(id);
    if (routes.empty())
        return done.contains(kDefaultPrinterKey);
    for (const PrinterRoute &route : routes)
        if (!done.contains(RoutePrintKey(route.id)))
            return false;
    return true;
}

std::optional<int64_t> JobPipeline::storedConfirmationWithinLag(int64_t id)
{
    const std::optional<int64_t> at = ConfirmedAt(m_store, id);
    if (!at)
        return std::nullopt;
    const int64_t age = m_reply->arrivedWallMs - *at;
    const int64_t window =
        std::chrono::duration_cast<std::chrono::milliseconds>(kRelistingIsLagWithin).count();
    // A clock set back since counts as within the window: the service did take the confirmation.
    if (age >= window)
        return std::nullopt;
    return std::max<int64_t>(age, 0) / 1000;
}

std::chrono::steady_clock::time_point JobPipeline::forgetConfirmationsBefore() const
{
    auto oldest = m_clock();
    for (const Reply *reply : {m_reply.get(), m_waitingReply.get()})
        if (reply)
            oldest = std::min(oldest, reply->arrived);
    return oldest - kRelistingIsLagWithin;
}

int64_t JobPipeline::forgetConfirmationsBeforeWallMs() const
{
    int64_t oldest = m_wallClock();
    for (const Reply *reply : {m_reply.get(), m_waitingReply.get()})
        if (reply)
            oldest = std::min(oldest, reply->arrivedWallMs);
    return oldest - std::chrono::duration_cast<std::chrono::milliseconds>(kRelistingIsLagWithin).count();
}

// take: true when the job went on to a step that ends later (print or confirm).
bool JobPipeline::take(const JsonValue &element)
{
    m_log.addLog("runSrvTask");
    const Job job = DecodeJob(element);
    if (job.jobTyp != 0)
        return false;
    if (m_confirmed.isStaleListing(job.id, m_reply->pollNumber))
        return false;
    // A failed printer is tried again at the next listing, not twice in one.
    if (!m_takenInReply.insert(job.id).second)
        return false;
    // A service that lags lists a job again after it accepted the confirmation.
    if (const std::optional<int64_t> seconds = m_confirmed.confirmedWithinLag(job.id, m_reply->arrived)) {
        m_log.addLog("Job " + std::to_string(job.id) + " was confirmed " + std::to_string(*seconds) +
                     " s ago and is listed again; confirmed again, not printed");
        confirm(job.id, true);
        return true;
    }
    if (const std::optional<int64_t> seconds = storedConfirmationWithinLag(job.id)) {
        m_log.addLog("Job " + std::to_string(job.id) + " was confirmed " + std::to_string(*seconds) +
                     " s ago and is listed again; confirmed again, not printed");
        confirm(job.id, true);
        return true;
    }
    if (m_kept.holds(job.id))
        recordKeptPrints(job.id);

    if (const std::optional<StoredJob> stored = FindJob(m_store, job.id)) {
        if (!stored->jStatus)
            return false;
        if (*stored->jStatus == 0) {
            print(job);
            return true;
        }
        // Marked printed here, but the service never took the confirmation: confirmed again,
        // never reprinted. The status alone does not say so (a job can arrive with status 1),
        // so every route's print record must be there.
        if (*stored->jStatus == 1 && job.jStatus == 0 && printedEverywhere(job.id)) {
            confirm(job.id);
            return true;
        }
        return false;
    }
    storeWrite([&] { InsertJob(m_store, job); });
    print(job);
    return true;
}

void JobPipeline::print(const Job &job)
{
    m_log.addLog("GoToPrint");
    Print print;
    print.job = job;
    const std::string token =
        BuildInvoiceToken(m_client.tulmoId, job.factorId, job.finId, m_client.reportId, m_client.cipherKey);
    print.address = m_client.printPageUrl + "?token=" + token + "&typ=1";
    // Read out before any printing: no cursor stays open across the job's steps.
    const std::vector<PrinterRoute> routes = Routes(m_store);
    print.done = printedOn(job.id);
    // Notes the store could not take are written now if it takes them, and are newer than what
    // it holds either way.
    for (auto it = m_unsavedNotes.lower_bound({job.id, std::string()});
         it != m_unsavedNotes.end() && it->first.first == job.id;) {
        try {
            NoteSpooledPrint(m_store, job.id, it->first.second, it->second);
            it = m_unsavedNotes.erase(it);
        } catch (const AgentError &) {
            ++it; // still in memory; the store's trouble shows at its other writes
        }
    }
    std::map<std::string, SpooledPrint> spooled = SpooledPrintsOf(m_store, job.id);
    for (auto it = m_unsavedNotes.lower_bound({job.id, std::string()});
         it != m_unsavedNotes.end() && it->first.first == job.id; ++it)
        spooled[it->first.second] = it->second;
    if (routes.empty()) {
        // One copy on the default printer.
        print.targets.push_back(Target{kDefaultPrinterKey, "", "1", std::nullopt, std::nullopt});
    } else {
        for (const PrinterRoute &route : routes)
            print.targets.push_back(Target{RoutePrintKey(route.id), route.printer.value_or(""),
                                           route.copies ? std::to_string(*route.copies) : "", route,
                                           std::nullopt});
    }
    for (Target &target : print.targets)
        if (const auto it = spooled.find(target.key); it != spooled.end())
            target.earlier = it->second;
    m_print = std::move(print);
    printNext();
}

void JobPipeline::printNext()
{
    // Every routed printer must print the job, each exactly once: one that printed it already
    // is passed over, one that failed is tried again at the next listing.
    Print &print = *m_print;
    while (print.next < print.targets.size()) {
        const Target &target = print.targets[print.next];
        if (target.route && (!target.route->copies || !target.route->printer))
            throw AgentError("EVariantTypeCastError",
                             "Could not convert variant of type (Null) into type (Int64)");
        if (!print.done.contains(target.key))
            break;
        if (target.route)
            m_log.addLog("Already printed on " + target.printer + " for job " + std::to_string(print.job.id));
        ++print.next;
    }
    if (print.next >= print.targets.size()) {
        mark();
        return;
    }
    const Target &target = print.targets[print.next];
    print.printing = target.key;
    if (m_events)
        m_events->printStarted(target.printer);
    auto attempt = std::make_shared<RouteAttempt>();
    HandedBackNotes::Note note = [self = std::weak_ptr<JobPipeline *>(m_self), id = print.job.id,
                                  key = target.key](const std::optional<SpooledPrint> &spooled) {
        if (const auto live = self.lock())
            (*live)->noteSpooled(id, key, spooled);
    };
    m_steps.runAside(
        // The worker's work holds nothing of the pipeline, which may go before the worker ends.
        [&invoices = m_printer, attempt, address = print.address, printer = target.printer,
         copies = target.copies, earlier = target.earlier, queue = m_queue, note = std::move(note)] {
            HandedBackNotes notes(queue, note);
            *attempt = invoices.printRoute(address, printer, copies, earlier, notes);
        },
        [this, attempt, printer = target.printer](std::exception_ptr error) {
            if (m_events) {
                if (!error && attempt->result == RoutePrint::Held)
                    m_events->printHeld(printer);
                else
                    m_events->printEnded(printer, !error && attempt->result == RoutePrint::Printed);
                if (!error && attempt->uncertain)
                    m_events->printUncertain(printer);
            }
            step([&] {
                if (error)
                    std::rethrow_exception(error);
                printed(*attempt);
            });
        });
}

void JobPipeline::printed(const RouteAttempt &attempt)
{
    Print &print = *m_print;
    const Target target = print.targets[print.next++];
    print.printing.clear();
    const std::string name =
        TrimBlanksAndControls(target.printer).empty() ? "[Windows Default Printer]" : target.printer;
    const bool ok = attempt.result == RoutePrint::Printed;
    if (ok) {
        // Committed before anything else happens, so no later failure or restart prints the
        // job on this printer again. A store that can't take it (a full disk) must not make
        // the paper come out again: the record is kept in memory and written later.
        m_unsavedNotes.erase({print.job.id, target.key});
        try {
            RecordPrinted(m_store, print.job.id, target.key);
            storeWritten();
        } catch (const AgentError &error) {
            m_kept.keep(print.job.id, target.key);
            m_log.addLog("Job " + std::to_string(print.job.id) + " printed on " + name +
                         ", but the job store could not record it: " + error.what() +
                         ". The record stays in memory and is written at the next listing; the job is "
                         "not printed there again");
            storeWriteFailed(error);
        }
    } else if (attempt.result == RoutePrint::Held) {
        // The print system keeps the ticket and prints it once the printer can; its note stays,
        // so later listings ask about it instead of printing it again.
        m_log.addLog("Job " + std::to_string(print.job.id) + " waits in the print queue of " + name +
                     ", which can't print now; the job is confirmed once it has printed there");
        print.allPrinted = false;
    } else {
        m_log.addLog("Print failed on " + name + " for job " + std::to_string(print.job.id) +
                     "; it is tried again at the next listing");
        print.allPrinted = false;
    }
    if (!target.route) {
        mark();
        return;
    }
    m_log.addLog(std::string("DownloadAndPrintPDF> ") + (ok ? "-1" : "0"));
    // Only a print that went to a printer is followed by the pause; asking about a ticket a
    // stopped queue still keeps holds nobody up.
    if (!attempt.sent) {
        step([this] { printNext(); });
        return;
    }
    m_steps.after(platform::ScaledMs(kPauseBetweenPrintersMs), [this] { step([this] { printNext(); }); });
}

void JobPipeline::noteSpooled(int64_t id, const std::string &key, const std::optional<SpooledPrint> &spooled)
{
    // Anything that comes after its print's end is stale: the print was recorded, or its failure
    // was handled.
    if (!m_print || m_print->job.id != id || m_print->printing != key)
        return;
    const std::string name = TrimBlanksAndControls(m_print->targets[m_print->next].printer).empty()
                                 ? "[Windows Default Printer]"
                                 : m_print->targets[m_print->next].printer;
    // Kept in memory while the store can't take it: a ticket a stopped queue holds must be asked
    // about at the next listing, not sent again.
    if (spooled)
        m_unsavedNotes[{id, key}] = *spooled;
    else
        m_unsavedNotes.erase({id, key});
    try {
        if (spooled)
            NoteSpooledPrint(m_store, id, key, *spooled);
        else
            ForgetSpooledPrint(m_store, id, key);
        m_unsavedNotes.erase({id, key});
    } catch (const AgentError &error) {
        // The print goes on. A note missing from the store only matters if the agent dies while
        // it waits; one left over is asked about at the next attempt.
        m_log.addLog("The job store could not " + std::string(spooled ? "note" : "drop the note of") +
                     " the spooled print of job " + std::to_string(id) + " on " + name + ": " + error.what());
    }
}

void JobPipeline::mark()
{
    const Print &print = *m_print;
    if (!print.allPrinted) {
        jobDone();
        return;
    }
    // Confirmed only once the store holds what was printed: a confirmation deletes the row, and
    // the store that lost a record would lose that too.
    if (m_kept.holds(print.job.id)) {
        m_log.addLog("Job " + std::to_string(print.job.id) +
                     " printed on every printer; it is confirmed once the job store takes its records");
        jobDone();
        return;
    }
    storeWrite([&] { MarkPrinted(m_store, print.job.id); });
    if (m_events)
        m_events->jobPrinted();
    confirm(print.job.id);
}

void JobPipeline::confirm(int64_t id, bool again)
{
    auto accepted = std::make_shared<bool>(false);
    m_steps.runAside([&service = m_service, id, accepted] { *accepted = service.sendPrintConfirmation(id); },
                     [this, id, accepted, again](std::exception_ptr error) {
                         step([&] {
                             if (error)
                                 std::rethrow_exception(error);
                             confirmed(id, *accepted, again);
                         });
                     });
}

void JobPipeline::confirmed(int64_t id, bool accepted, bool again)
{
    if (accepted) {
        // Remembered before the store is touched: the service took it, whatever the store does.
        m_confirmed.accepted(id, m_pollsStarted ? m_pollsStarted() : 0, m_reply ? m_reply->pollNumber : 0,
                             m_clock(), again, forgetConfirmationsBefore());
        m_kept.forget(id);
        std::erase_if(m_unsavedNotes, [id](const auto &note) { return note.first.first == id; });
        const int64_t now = m_wallClock();
        storeWrite([&] { m_confirmation.accepted(id, now, forgetConfirmationsBeforeWallMs()); });
    }
    jobDone();
}

} // namespace tulmo
