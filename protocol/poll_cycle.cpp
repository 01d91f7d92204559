/*
 * Runs the job poll on each timer tick. The tick turns the timer off, and a worker sends one poll.
 * The outcome comes back as queued hand-backs that log the reply text, set the next interval and
 * pass the reply's jobs on. The timer comes back on only through reenable, after the reply's jobs
 * are done and while the service switch is on. Each hand-back reaches the cycle through a weak
 * pointer, so it does nothing once the cycle is gone.
 */
#include "protocol/poll_cycle.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace tulmo {

uint32_t EffectiveInterval(int64_t interval, uint32_t fallback)
{
    // Only the low 32 bits count: 4294967297 (2^32 + 1) gives 1, while 4294967296 gives 0 and so
    // falls back.
    const auto low = static_cast<uint32_t>(static_cast<uint64_t>(interval));
    if (interval <= 0 || low == 0)
        return fallback;
    return low;
}

// A given transport or set of workers is held by reference, so it must outlive the cycle.
PollCycle::PollCycle(const ClientValues &client, const PollIntervals &intervals, PollTimer &timer,
                     std::shared_ptr<HandBackQueue> queue, LogSink &log, ReplyJobs &jobs,
                     std::function<bool()> serviceOn, PollLinks link)
    : m_client(client), m_intervals(intervals), m_timer(timer), m_queue(std::move(queue)), m_log(log),
      m_jobs(jobs), m_serviceOn(std::move(serviceOn)),
      m_transport(link.transport ? *link.transport : m_serviceTransport),
      m_workers(link.workers ? *link.workers : m_ownWorkers)
{
}

PollCycle::~PollCycle() = default;

void PollCycle::TimerPollTimer()
{
    // The timer stays off until reenable runs, so no second poll starts while this one is under
    // way.
    m_timer.setEnabled(false);
    const uint64_t pollNumber = ++m_pollsStarted;

    // The worker owns copies of everything it reads and reaches the main thread only through
    // the queue; hand-backs that run after the cycle has gone do nothing. The transport outlives
    // the workers.
    m_workers.start([client = m_client, queue = m_queue, weak = std::weak_ptr<PollCycle *>(m_self),
                     pollNumber, &transport = m_transport](std::stop_token stop) {
        // Runs work with the cycle on the main thread, if the cycle still exists by then.
        const auto handBack = [&queue, weak](std::function<void(PollCycle &)> work) {
            queue->post([weak, work = std::move(work)] {
                if (const auto self = weak.lock())
                    work(**self);
            });
        };
        try {
            HttpResponse response = transport.poll(client, stop);
            // The raw reply text is logged whatever its status, ahead of the hand-back that
            // handles it.
            handBack([line = "RespText: " + response.text](PollCycle &cycle) { cycle.m_log.addLog(line); });
            handBack([pollNumber, status = response.status, body = std::move(response.text)](
                         PollCycle &cycle) { cycle.handleReply(pollNumber, status, body); });
        } catch (const std::exception &e) {
            handBack(
                [message = std::string(e.what())](PollCycle &cycle) { cycle.handleNetworkError(message); });
        } catch (...) {
            handBack([](PollCycle &cycle) { cycle.handleNetworkError("Unknown error"); });
        }
        // Both the success path and every catch reach this line, so each poll ends in a reenable
        // hand-back, whether it succeeded or failed.
        handBack([](PollCycle &cycle) { cycle.reenable(); });
    });
}

void PollCycle::handleReply(uint64_t pollNumber, long status, const std::string &body)
{
    // The listener is told the status before the body is checked, so a 200 with bad JSON still
    // reports 200.
    if (m_pollEnded)
        m_pollEnded(status, {});
    // Everything but the taking of jobs happens at once, also while another reply's jobs print.
    if (status != 200) {
        m_timer.setInterval(EffectiveInterval(m_intervals.error, kDefaultErrorIntervalMs));
        m_log.addLog("HTTP Error: " + std::to_string(status));
        return;
    }
    // The normal interval is set for any 200, even when the body then turns out to be unreadable
    // or not an array.
    m_timer.setInterval(EffectiveInterval(m_intervals.normal, kDefaultNormalIntervalMs));

    std::shared_ptr<const JsonValue> reply = ParseJsonReply(body);
    if (!reply) {
        m_log.addLog("Invalid JSON response");
        return;
    }
    if (!reply->isArray()) {
        m_log.addLog("Expected JSON Array but received different structure");
        return;
    }
    const auto &elements = reply->elements();
    // An array with no object element, such as [] or [1, 2], hands nothing to the job pipeline.
    const bool anyJob = std::any_of(elements.begin(), elements.end(),
                                    [](const JsonValue &element) { return element.isObject(); });
    if (anyJob)
        m_jobs.takeReply(pollNumber, std::move(reply));
}

void PollCycle::handleNetworkError(const std::string &message)
{
    m_timer.setInterval(EffectiveInterval(m_intervals.error, kDefaultErrorIntervalMs));
    m_log.addLog("Network Error: " + message);
    if (m_pollEnded)
        m_pollEnded(0, message);
}

void PollCycle::reenable()
{
    m_jobs.afterJobs([weak = std::weak_ptr<PollCycle *>(m_self)] {
        const auto self = weak.lock();
        // If the cycle is gone by the time the jobs finish, or the service switch is off, the
        // timer is left off.
        if (self && (*self)->m_serviceOn && (*self)->m_serviceOn())
            (*self)->m_timer.setEnabled(true);
    });
}

} // namespace tulmo
