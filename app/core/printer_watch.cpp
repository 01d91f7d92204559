/*
 * Turns what the print system says of a printer into a status reason, and runs a worker thread
 * that reads the listed printers on a timer or as soon as it is poked, handing each answer to the
 * main thread through the hand-back queue. setPrinters and checkNow share the printer list and the
 * poked flag with the worker under m_mutex, then wake it. The worker copies the list under the
 * lock and reads the printers outside it. Each posted answer holds only a weak pointer to m_self,
 * so an answer still queued after the watch is gone does nothing.
 */
#include "app/core/printer_watch.h"

namespace tulmo {

// Checks run in a fixed order: not asked, not found, the first keyword naming a fault, then a
// stopped or paused queue, then a queue refusing jobs. For reasons {"media-empty-error"} with no
// message, the result is OutOfPaper with detail "media-empty-error".
std::optional<Reason> ReasonFromCondition(const PrinterCondition &condition)
{
    if (!condition.reached)
        return std::nullopt;
    if (!condition.found)
        return Reason{StatusReason::NotFound, condition.message};
    // The first keyword that says what is wrong (a paused queue says less than out of paper);
    // then the queue's own state.
    bool paused = false;
    for (const std::string &keyword : condition.reasons) {
        const StatusReason kind = ReasonFromCupsKeyword(keyword);
        // A Stopped keyword is only remembered, so a later keyword naming a fault still wins.
        if (kind == StatusReason::Stopped)
            paused = true;
        else if (kind != StatusReason::None)
            return Reason{kind, condition.message.empty() ? keyword : condition.message};
    }
    if (condition.stopped || paused)
        return Reason{StatusReason::Stopped, condition.message};
    if (!condition.accepting)
        return Reason{StatusReason::Stopped,
                      condition.message.empty() ? std::string(kNotAcceptingJobs) : condition.message};
    return Reason{};
}

PrinterWatch::PrinterWatch(std::shared_ptr<HandBackQueue> queue, std::unique_ptr<PrinterConditions> reader,
                           ReportFn report, std::chrono::milliseconds every)
    : m_queue(std::move(queue)), m_reader(std::move(reader)), m_report(std::move(report)), m_every(every),
      m_worker([this](std::stop_token stop) { run(stop); })
{
}

// Asks the worker to stop and wakes it; the jthread member, destroyed first, then joins it before
// the other members go.
PrinterWatch::~PrinterWatch()
{
    m_worker.request_stop();
    m_wake.notify_all();
}

void PrinterWatch::setPrinters(std::vector<std::string> printers)
{
    {
        const std::lock_guard lock(m_mutex);
        // An unchanged list neither wakes the worker nor forces an extra read.
        if (printers == m_printers)
            return;
        m_printers = std::move(printers);
        m_poked = true;
    }
    m_wake.notify_all();
}

void PrinterWatch::checkNow()
{
    {
        const std::lock_guard lock(m_mutex);
        m_poked = true;
    }
    m_wake.notify_all();
}

void PrinterWatch::run(std::stop_token stop)
{
    while (!stop.stop_requested()) {
        std::vector<std::string> printers;
        {
            std::unique_lock lock(m_mutex);
            // Returns when poked, when stop is requested, or after m_every. The predicate means a
            // poke made before the wait starts is not lost.
            m_wake.wait_for(lock, stop, m_every, [this] { return m_poked; });
            if (stop.stop_requested())
                return;
            // A poke arriving during the reads below sets the flag again, and the next turn starts
            // at once.
            m_poked = false;
            // A copy, so slow reads never hold the lock that setPrinters and checkNow need.
            printers = m_printers;
        }
        for (const std::string &printer : printers) {
            // Checked between printers, so the destructor does not wait for the whole list.
            if (stop.stop_requested())
                return;
            const PrinterCondition condition = m_reader->read(printer);
            const std::optional<Reason> reason = ReasonFromCondition(condition);
            // A printer that could not be asked gets no report, so its known status stays.
            if (!reason)
                continue;
            m_queue->post([weak = std::weak_ptr<PrinterWatch *>(m_self), printer, reason = *reason,
                           queued = condition.queuedJobs] {
                if (const auto self = weak.lock())
                    (*self)->m_report(printer, reason, queued);
            });
        }
    }
}

} // namespace tulmo
