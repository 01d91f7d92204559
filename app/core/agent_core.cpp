#include "app/core/agent_core.h"

#include "protocol/print_confirmation_request.h"

namespace tulmo {

namespace {

using RunAsideFn = std::function<void(const std::function<void()> &)>;

// The blocking steps of a dispatch, run aside when the owner says how.
PrintDispatch::PrintFn Aside(RunAsideFn runAside, PrintDispatch::PrintFn print)
{
    if (!runAside)
        return print;
    return [runAside = std::move(runAside), print = std::move(print)](
               const std::string &url, const std::string &printer, const std::string &copies) {
        bool printed = false;
        runAside([&] { printed = print(url, printer, copies); });
        return printed;
    };
}

PrintConfirmation::SendFn Aside(RunAsideFn runAside, PrintConfirmation::SendFn send)
{
    if (!runAside)
        return send;
    return [runAside = std::move(runAside), send = std::move(send)](int64_t id) {
        bool accepted = false;
        runAside([&] { accepted = send(id); });
        return accepted;
    };
}

// Every print's start and end told to the status, on the thread that runs the dispatch.
PrintDispatch::PrintFn Watched(AgentStatus *status, std::function<void(const std::string &)> afterFailure,
                               PrintDispatch::PrintFn print)
{
    if (!status)
        return print;
    return [status, afterFailure = std::move(afterFailure), print = std::move(print)](
               const std::string &url, const std::string &printer, const std::string &copies) {
        status->printStarted(printer);
        bool printed = false;
        try {
            printed = print(url, printer, copies);
        } catch (...) {
            status->printFailed(printer, {});
            throw;
        }
        if (printed) {
            status->printSucceeded(printer);
        } else {
            status->printFailed(printer, {});
            if (afterFailure)
                afterFailure(printer);
        }
        return printed;
    };
}

// The cloud's state from a poll's end: any reply is an answer, but only a 200 is a good one.
void TellPollEnded(AgentStatus *status, long httpStatus, const std::string &error)
{
    if (!status)
        return;
    if (httpStatus == 200)
        status->pollAnswered();
    else if (httpStatus == 0)
        status->pollFailed({StatusReason::Network, error});
    else if (httpStatus == 401 || httpStatus == 403)
        status->pollFailed({StatusReason::TokenRefused, "HTTP " + std::to_string(httpStatus)});
    else
        status->pollFailed({StatusReason::HttpStatus, "HTTP " + std::to_string(httpStatus)});
}

} // namespace

AgentCore::AgentCore(Deps deps)
    : m_gate(deps.queue),
      m_confirmation(deps.store, deps.log,
                     Aside(deps.runAside, deps.sendConfirmation
                                              ? std::move(deps.sendConfirmation)
                                              : PrintConfirmation::SendFn([this](int64_t id) {
                                                    return SendPrintConfirmation(client, id);
                                                }))),
      m_dispatch(client, deps.store, m_gate, deps.log,
                 Watched(deps.status, std::move(deps.afterPrintFailure),
                         Aside(deps.runAside, std::move(deps.print))),
                 std::move(deps.pump),
                 [this, status = deps.status](int64_t id) {
                     if (status)
                         status->jobPrinted();
                     return m_intake.confirm(id);
                 }),
      m_intake(
          deps.store, m_dispatch, deps.log,
          [this](int64_t id) { return m_confirmation.ReportPrintSuccess(id); },
          [this] { return m_poll.pollsStarted(); }),
      m_poll(client, intervals, deps.timer, deps.queue, deps.log,
             PollCycle::Hooks{
                 std::move(deps.serviceOn),
                 [this](std::function<void()> handle) { m_gate.takeReply(std::move(handle)); },
                 [this] { return m_gate.canTakeJobs(); },
                 [this](const JsonValue &job, uint64_t pollNumber) { m_intake.runSrvTask(job, pollNumber); },
                 // Shown by the queue's guard as a hand-back of its own, after this reply.
                 [queue = deps.queue](std::exception_ptr error) {
                     queue->post([error] { std::rethrow_exception(error); });
                 },
                 [status = deps.status](long httpStatus, const std::string &error) {
                     TellPollEnded(status, httpStatus, error);
                 }})
{
}

} // namespace tulmo
