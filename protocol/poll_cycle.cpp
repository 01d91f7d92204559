#include "protocol/poll_cycle.h"

#include "protocol/agent_request.h"
#include "protocol/http_transport.h"

#include <exception>
#include <thread>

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

void PollCycle::TimerPollTimer()
{
    m_timer.setEnabled(false);
    const uint64_t pollNumber = ++m_pollsStarted;

    // The worker owns copies of everything it reads and reaches the main thread only through
    // the queue, so a poll still under way when the program ends touches nothing freed.
    std::thread([client = m_client, queue = m_queue, weak = std::weak_ptr<PollCycle *>(m_self), pollNumber] {
        // Runs work with the cycle on the main thread, if the cycle still exists by then.
        const auto handBack = [&queue, weak](std::function<void(PollCycle &)> work) {
            queue->post([weak, work = std::move(work)] {
                if (const auto self = weak.lock())
                    work(**self);
            });
        };
        try {
            HttpResponse response =
                PostAgentRequest(client.apiBaseUrl, PollTemplate(client), client.clientToken);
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
    }).detach();
}

bool PollCycle::gateOpen() const
{
    return !m_hooks.canTakeJobs || m_hooks.canTakeJobs();
}

void PollCycle::handleReply(uint64_t pollNumber, long status, const std::string &body)
{
    // A reply never runs inside a running dispatch, nor before the store is open: it waits,
    // behind any reply that is already waiting, so replies keep their order.
    if (!m_deferred.empty() || !gateOpen()) {
        m_deferred.push_back({pollNumber, status, body});
        if (gateOpen())
            resumeDeferred();
        return;
    }
    processReply(pollNumber, status, body);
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
        if (elements[i].isObject() && m_hooks.runSrvTask)
            m_hooks.runSrvTask(elements[i], pollNumber);
    }
}

void PollCycle::handleNetworkError(const std::string &message)
{
    m_timer.setInterval(EffectiveInterval(m_intervals.error, kDefaultErrorIntervalMs));
    m_log.addLog("Network Error: " + message);
}

void PollCycle::reenable()
{
    if (m_hooks.serviceOn && m_hooks.serviceOn())
        m_timer.setEnabled(true);
}

void PollCycle::resumeDeferred()
{
    if (m_deferred.empty() || m_drainPosted)
        return;
    // Posted rather than run here: the caller is usually still inside a reply's handling.
    m_drainPosted = true;
    m_queue->post([weak = std::weak_ptr<PollCycle *>(m_self)] {
        if (const auto self = weak.lock())
            (*self)->drainOne();
    });
}

void PollCycle::drainOne()
{
    m_drainPosted = false;
    if (m_deferred.empty() || !gateOpen())
        return;
    DeferredReply next = std::move(m_deferred.front());
    m_deferred.pop_front();
    // Each waiting reply is a hand-back of its own, so an error escaping one leaves the rest.
    resumeDeferred();
    processReply(next.pollNumber, next.status, next.body);
}

} // namespace tulmo
