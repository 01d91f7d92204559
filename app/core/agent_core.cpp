/*
 * Builds the headless core: the job pipeline and the poll cycle share the client values, store,
 * log and hand-back queue, and the poll feeds jobs into the pipeline. Optional dependencies fall
 * back to owned defaults: a worker thread for the blocking steps and the client's own service for
 * print confirmations. When a status is supplied, the pipeline's print, job and store events and
 * each poll's end are turned into status calls, and each printed job is also counted in the store
 * for its day.
 */
#include "app/core/agent_core.h"

#include "jobs/store/printed_days.h"
#include "jobs/worker_step_runner.h"
#include "protocol/print_confirmation_request.h"

namespace tulmo {

namespace {

// Called while m_jobs is being built; m_ownSteps comes earlier in member order, so it is already
// constructed when an owned worker is stored in it.
StepRunner &StepsOf(AgentCore::Deps &deps, std::unique_ptr<StepRunner> &own)
{
    if (deps.steps)
        return *deps.steps;
    own = std::make_unique<WorkerStepRunner>(deps.queue);
    return *own;
}

// The cloud's state from a poll's end: any reply is an answer, but only a 200 is a good one.
void TellPollEnded(AgentStatus *status, long httpStatus, const std::string &error)
{
    // Example: status 0 is a failed transport and carries its error text; 401 becomes TokenRefused
    // with "HTTP 401"; 500 becomes HttpStatus with "HTTP 500".
    if (httpStatus == 200)
        status->pollAnswered();
    else if (httpStatus == 0)
        status->pollFailed({StatusReason::Network, error});
    else if (httpStatus == 401 || httpStatus == 403)
        status->pollFailed({StatusReason::TokenRefused, "HTTP " + std::to_string(httpStatus)});
    else
        status->pollFailed({StatusReason::HttpStatus, "HTTP " + std::to_string(httpStatus)});
}

StatusReason StoreReason(StoreWriteCause cause)
{
    // Other leaves the switch and falls through to the generic store failure.
    switch (cause) {
    case StoreWriteCause::DiskFull:
        return StatusReason::DiskFull;
    case StoreWriteCause::DiskError:
        return StatusReason::DiskError;
    case StoreWriteCause::ReadOnly:
        return StatusReason::ReadOnly;
    case StoreWriteCause::Other:
        break;
    }
    return StatusReason::StoreFailed;
}

} // namespace

bool AgentCore::ClientService::sendPrintConfirmation(int64_t jobId)
{
    return SendPrintConfirmation(m_client, jobId);
}

// m_clientService is declared before the pipeline, so it is already built when the pipeline is
// handed it as the default service.
AgentCore::AgentCore(Deps deps)
    : m_store(deps.store), m_status(deps.status), m_log(deps.log),
      m_jobs(JobPipeline::Parts{client, deps.store, deps.log, StepsOf(deps, m_ownSteps), deps.printer,
                                deps.service ? *deps.service : m_clientService, deps.queue}),
      m_poll(client, intervals, deps.timer, deps.queue, deps.log, m_jobs, std::move(deps.serviceOn),
             deps.pollLink)
{
    // Set here rather than in the pipeline's parts because m_poll is built after m_jobs.
    m_jobs.setPollsStarted([this] { return m_poll.pollsStarted(); });
    // Without a status, no events object is made and no poll-end hook is set.
    if (AgentStatus *status = deps.status) {
        m_statusEvents = std::make_unique<StatusEvents>(
            *status, deps.store, deps.log, std::move(deps.afterPrintFailure), std::move(deps.waitingChanged));
        m_jobs.setEvents(m_statusEvents.get());
        m_poll.setPollEnded([status](long httpStatus, const std::string &error) {
            TellPollEnded(status, httpStatus, error);
        });
    }
}

void AgentCore::StatusEvents::printStarted(const std::string &printer)
{
    m_status.printStarted(printer);
}

void AgentCore::StatusEvents::printEnded(const std::string &printer, bool printed)
{
    if (printed) {
        m_status.printSucceeded(printer);
        if (m_waitingChanged)
            m_waitingChanged();
        return;
    }
    // An empty reason is filled in as PrintFailed by the status.
    m_status.printFailed(printer, {});
    // The status is updated before the failure hook, and waitingChanged comes last in each branch.
    if (m_afterFailure)
        m_afterFailure(printer);
    if (m_waitingChanged)
        m_waitingChanged();
}

void AgentCore::StatusEvents::printHeld(const std::string &printer)
{
    m_status.printHeld(printer);
    // The platform tells why the queue can't print (out of paper, stopped).
    if (m_afterFailure)
        m_afterFailure(printer);
    if (m_waitingChanged)
        m_waitingChanged();
}

void AgentCore::StatusEvents::printUncertain(const std::string &printer)
{
    m_status.printUncertain(printer);
}

void AgentCore::storeOpened()
{
    // The pipeline is told first, so a failed count read below never keeps jobs from being taken.
    m_jobs.storeOpened();
    if (!m_status)
        return;
    try {
        m_status->printedTodayKept(PrintedOnDay(m_store, m_status->today()));
    } catch (const std::exception &e) {
        // Only the count shown starts from nothing; the jobs' own work reports store errors.
        m_log.addLog(std::string("Could not read the count of jobs printed today: ") + e.what());
    }
}

void AgentCore::StatusEvents::jobPrinted()
{
    // The in-memory count rises first, so a failed store write costs only the stored count.
    m_status.jobPrinted();
    try {
        CountPrinted(m_store, m_status.today());
    } catch (const std::exception &e) {
        // The count shown is right while the agent runs; only a restart would lose this job.
        m_log.addLog(std::string("Could not count the job printed today in the job store: ") + e.what());
    }
    if (m_waitingChanged)
        m_waitingChanged();
}

void AgentCore::StatusEvents::storeWriteFailed(const StoreWriteFailure &failure, int keptPrints)
{
    m_status.storeWriteFailed({StoreReason(failure.cause), failure.detail}, keptPrints);
}

void AgentCore::StatusEvents::storeWritten(int keptPrints)
{
    m_status.storeWritten(keptPrints);
}

AgentCore::~AgentCore() = default;

} // namespace tulmo
