#include "protocol/poll_cycle.h"

#include "protocol/agent_request.h"
#include "protocol/http_transport.h"
#include "protocol/transport_timeouts.h"

#include <exception>
#include <thread>
#include <utility>

namespace tulmo {

uint32_t EffectiveInterval(int64_t interval, uint32_t fallback)
{
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(interval));
    if (interval <= 0 || low == 0)
        return fallback;
    return low;
}

PollCycle::PollCycle(const ClientValues &client, const PollIntervals &intervals, PollTimer &timer,
                     std::shared_ptr<HandBackQueue> queue, LogSink &log, Hooks hooks)
    : m_client(client), m_intervals(intervals), m_timer(timer), m_queue(std::move(queue)), m_log(log),
      m_hooks(std::move(hooks))
{
}

PollCycle::~PollCycle() = default;

void PollCycle::TimerPollTimer()
{
    m_timer.setEnabled(false);
    const uint64_t pollNumber = ++m_pollsStarted;
    m_workers.remove_if([](const Worker &worker) { return worker.done->load(); });

    // The worker owns copies of everything it reads and reaches the main thread only through
    // the queue; hand-backs that run after the cycle has gone do nothing.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([client = m_client, queue = m_queue, weak = std::weak_ptr<PollCycle *>(m_self),
                         pollNumber, done](std::stop_token stop) {
        // Runs work with the cycle on the main thread, if the cycle still exists by then.
        const auto handBack = [&queue, weak](std::function<void(PollCycle &)> work) {
            queue->post([weak, work = std::move(work)] {
                if (const auto self = weak.lock())
                    work(**self);
            });
        };
        try {
            HttpResponse response =
                PostAgentRequest(client.apiBaseUrl, PollTemplate(client), client.clientToken, {}, stop);
            handBack([line = "RespText: " + response.text](PollCycle &cycle) { cycle.m_log.addLog(line); });
            handBack([pollNumber, status = response.status, body = std::move(response.text)](
                         PollCycle &cycle) { cycle.handleReply(pollNumber, status, body); });
        } catch (const std::exception &e) {
            handBack(
                [message = std::string(e.what())](PollCycle &cycle) { cycle.handleNetworkError(message); });
        } catch (...) {
            handBack([](PollCycle &cycle) { cycle.handleNetworkError("Unknown error"); });
        }
        handBack([](PollCycle &cycle) { cycle.reenable(); });
        done->store(true);
    });
    m_workers.push_back(Worker{std::move(thread), std::move(done)});
}

void PollCycle::handleReply(uint64_t pollNumber, long status, const std::string &body)
{
    if (m_hooks.pollEnded)
        m_hooks.pollEnded(status, {});
    if (!m_hooks.takeReply) {
        processReply(pollNumber, status, body);
        return;
    }
    m_hooks.takeReply([weak = std::weak_ptr<PollCycle *>(m_self), pollNumber, status, body] {
        if (const auto self = weak.lock())
            (*self)->processReply(pollNumber, status, body);
    });
}

void PollCycle::processReply(uint64_t pollNumber, long status, const std::string &body)
{
    if (status != 200) {
        m_timer.setInterval(EffectiveInterval(m_intervals.error, kDefaultErrorIntervalMs));
        m_log.addLog("HTTP Error: " + std::to_string(status));
        return;
    }
    m_timer.setInterval(EffectiveInterval(m_intervals.normal, kDefaultNormalIntervalMs));

    const auto reply = ParseJsonReply(body);
    if (!reply) {
        m_log.addLog("Invalid JSON response");
        return;
    }
    if (!reply->isArray()) {
        m_log.addLog("Expected JSON Array but received different structure");
        return;
    }
    const auto &elements = reply->elements();
    const size_t count = elements.size();
    for (size_t i = 0; i < count; ++i) {
        // The printer settings window or the end of the program waits for this reply: the
        // rest of its jobs are left for a later listing.
        if (m_hooks.canTakeJobs && !m_hooks.canTakeJobs())
            return;
        if (!elements[i].isObject() || !m_hooks.runSrvTask)
            continue;
        // One job element, one outcome: an error in one job leaves the jobs after it.
        try {
            m_hooks.runSrvTask(elements[i], pollNumber);
        } catch (...) {
            if (!m_hooks.reportError)
                throw;
            m_hooks.reportError(std::current_exception());
        }
    }
}

void PollCycle::handleNetworkError(const std::string &message)
{
    m_timer.setInterval(EffectiveInterval(m_intervals.error, kDefaultErrorIntervalMs));
    m_log.addLog("Network Error: " + message);
    if (m_hooks.pollEnded)
        m_hooks.pollEnded(0, message);
}

void PollCycle::reenable()
{
    if (m_hooks.serviceOn && m_hooks.serviceOn())
        m_timer.setEnabled(true);
}

} // namespace tulmo
