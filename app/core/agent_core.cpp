#include "app/core/agent_core.h"

#include "jobs/worker_step_runner.h"
#include "protocol/print_confirmation_request.h"

namespace tulmo {

namespace {

StepRunner &StepsOf(AgentCore::Deps &deps, std::unique_ptr<StepRunner> &own)
{
    if (deps.steps)
        return *deps.steps;
    own = std::make_unique<WorkerStepRunner>(deps.queue);
    return *own;
}

} // namespace

bool AgentCore::ClientService::sendPrintConfirmation(int64_t jobId)
{
    return SendPrintConfirmation(m_client, jobId);
}

AgentCore::AgentCore(Deps deps)
    : m_jobs(JobPipeline::Parts{client, deps.store, deps.log, StepsOf(deps, m_ownSteps), deps.printer,
                                deps.service ? *deps.service : m_clientService, deps.queue}),
      m_poll(client, intervals, deps.timer, deps.queue, deps.log, m_jobs, std::move(deps.serviceOn))
{
    m_jobs.setPollsStarted([this] { return m_poll.pollsStarted(); });
}

AgentCore::~AgentCore() = default;

} // namespace tulmo
