/*
 * Simulates the cloud service's side of the agent's poll and confirm calls, using the scheduler's
 * clock and random draws. post fills m_jobs and the invoice-URL index. poll records a snapshot of
 * unconfirmed ids in m_states, and may answer from an older snapshot or repeat an id. confirm
 * marks jobs and reports them through onConfirmed. failIfFaulty gives both calls their shared
 * failure behaviour, and each notable event goes to the history.
 */
#include "tests/sim/cloud.h"

#include "platform/agent_error.h"
#include "token/invoice_token.h"

#include <algorithm>

namespace tulmo::sim {

namespace {
// Matches the 20000 ms named in the timeout error thrown below.
constexpr Ms kServiceTimeoutMs = 20000;
// Snapshots older than this are dropped at each poll, so a lagging listing is at most five minutes
// old, whatever lag is set.
constexpr Ms kMaxLagMs = 5 * 60 * 1000;
} // namespace

void Cloud::post(int count, double otherTypeShare)
{
    for (int i = 0; i < count; ++i) {
        CloudJob job;
        job.id = m_nextId++;
        // Each job is type 1 with probability otherTypeShare; pending() counts only type 0.
        job.jobTyp = m_scheduler.chance(otherTypeShare) ? 1 : 0;
        // Cycles finId through 1..3 by id: the first id, 5001, gives 5001 % 3 = 0, so finId 1.
        job.finId = 1 + job.id % 3;
        job.factorId = 70000 + job.id * 7;
        job.invoiceUrl = m_client.printPageUrl + "?token=" +
                         BuildInvoiceToken(m_client.tulmoId, job.factorId, job.finId, m_client.reportId,
                                           m_client.cipherKey) +
                         "&typ=1";
        job.postedAt = m_scheduler.now();
        // The index lets jobOfInvoice map the URL the agent later downloads back to its job.
        m_byInvoice[job.invoiceUrl] = job.id;
        m_jobs[job.id] = job;
    }
    m_history.add("cloud: " + std::to_string(count) + " job(s) posted, up to " +
                  std::to_string(m_nextId - 1));
}

void Cloud::failIfFaulty(const std::string &what, Ms &latency)
{
    switch (m_fault) {
    case CloudFault::None:
    case CloudFault::LostReply:
    case CloudFault::ServerError:
    case CloudFault::Busy:
        // These faults still deliver an answer, which the caller shapes; only the three below
        // throw, after setting how long the failed request took.
        return;
    case CloudFault::Timeout:
        latency = kServiceTimeoutMs;
        m_history.add("cloud: " + what + " is never answered");
        throw AgentError("ENetHTTPClientException", "Operation timed out after 20000 milliseconds");
    case CloudFault::Reset:
        latency = m_scheduler.uniform(5, 300);
        m_history.add("cloud: " + what + " reset");
        throw AgentError("ENetHTTPClientException", "Recv failure: Connection reset by peer");
    case CloudFault::Refused:
        latency = 1;
        m_history.add("cloud: " + what + " refused");
        throw AgentError("ENetHTTPClientException", "Failed to connect: Connection refused");
    }
}

std::vector<int64_t> Cloud::pending() const
{
    std::vector<int64_t> ids;
    for (const auto &[id, job] : m_jobs)
        if (!job.confirmed && job.jobTyp == 0)
            ids.push_back(id);
    return ids;
}

HttpResponse Cloud::poll(Ms &latency)
{
    // On a throw, latency already holds the failure's delay for the caller.
    failIfFaulty("poll", latency);
    // The listing is taken now and travels back meanwhile: a confirmation can overtake it.
    latency = m_scheduler.uniform(10, 600);
    ++m_polls;
    m_lastPollAt = m_scheduler.now();
    if (m_fault == CloudFault::ServerError || m_fault == CloudFault::Busy) {
        // uniform(0, 1) picks 0 or 1, so a server error is 500 or 503.
        const long status = m_fault == CloudFault::Busy ? 429 : 500 + 3 * m_scheduler.uniform(0, 1);
        m_history.add("cloud: poll answered " + std::to_string(status));
        return {status, "{\"error\":\"busy\"}"};
    }
    // Every job not confirmed yet (the service lists the other types too).
    std::vector<int64_t> now;
    for (const auto &[id, job] : m_jobs)
        if (!job.confirmed)
            now.push_back(id);
    const Ms at = m_scheduler.now();
    // Drops snapshots older than five minutes before recording the current one.
    std::erase_if(m_states, [at](const auto &state) { return state.first < at - kMaxLagMs; });
    m_states.emplace_back(at, now);
    std::vector<int64_t> ids = now;
    // A lagging service answers from its state a while ago: it names jobs confirmed since.
    if (m_lag > 0) {
        const Ms since = at - m_scheduler.uniform(0, m_lag);
        // Picks the oldest snapshot taken at or after since; the one just added always qualifies.
        // Example: at 600000, with snapshots at 480000, 520000 and 600000 and a draw of 90000,
        // since is 510000 and the listing of 520000 is returned.
        for (const auto &[when, state] : m_states)
            if (when >= since) {
                ids = state;
                break;
            }
    }
    // With repeats on, about three polls in ten append a second copy of one listed id.
    if (m_repeats && !ids.empty() && m_scheduler.chance(0.3))
        ids.push_back(ids[static_cast<size_t>(m_scheduler.uniform(0, static_cast<int64_t>(ids.size()) - 1))]);
    m_largestListing = std::max(m_largestListing, ids.size());
    m_history.add("cloud: poll answered with " + std::to_string(ids.size()) + " job(s)");
    return {200, listing(ids)};
}

std::string Cloud::listing(const std::vector<int64_t> &ids) const
{
    std::string body = "[";
    for (const int64_t id : ids) {
        // at() finds every id here, because listed ids come from m_jobs and no job is erased.
        const CloudJob &job = m_jobs.at(id);
        // Skips the comma before the first entry, while body is still just the bracket.
        if (body.size() > 1)
            body += ',';
        body += "{\"id\":" + std::to_string(id) + ",\"jobTyp\":" + std::to_string(job.jobTyp) +
                ",\"finId\":" + std::to_string(job.finId) + ",\"factorId\":" + std::to_string(job.factorId) +
                ",\"dateStamp\":\"1405/09/23\",\"timeStamp\":\"21:40\",\"jStatus\":0,\"posBank\":0,"
                "\"posAmount\":0}";
    }
    return body + "]";
}

bool Cloud::confirm(int64_t id)
{
    Ms latency = 0;
    try {
        failIfFaulty("confirmation of " + std::to_string(id), latency);
    } catch (...) {
        // Waits out the failure's delay before rethrowing, so the worker spends that time on the
        // timeout, reset or refusal.
        m_scheduler.sleep(latency);
        throw;
    }
    // Time for the request to reach the service; the error faults below then leave the job
    // unconfirmed.
    m_scheduler.sleep(m_scheduler.uniform(5, 200));
    if (m_fault == CloudFault::ServerError || m_fault == CloudFault::Busy) {
        m_history.add("cloud: confirmation of " + std::to_string(id) + " answered with an error");
        return false;
    }
    auto it = m_jobs.find(id);
    if (it == m_jobs.end()) {
        m_history.add("cloud: confirmation of unknown job " + std::to_string(id) + " refused");
        return false;
    }
    CloudJob &job = it->second;
    // Each accepted confirmation is counted, duplicates included, but confirmedAt keeps the first.
    ++job.confirmations;
    if (!job.confirmed) {
        job.confirmed = true;
        job.confirmedAt = m_scheduler.now();
    }
    m_history.add("cloud: job " + std::to_string(id) + " confirmed" +
                  (job.confirmations > 1 ? " again (" + std::to_string(job.confirmations) + ")" : ""));
    // Observers hear of the confirmation before a lost reply is thrown, since the service has
    // already recorded it.
    if (onConfirmed)
        onConfirmed(job);
    // Under LostReply the job stays confirmed on the service, yet the agent gets an exception as
    // if the request failed.
    if (m_fault == CloudFault::LostReply) {
        m_scheduler.sleep(m_scheduler.uniform(10, 500));
        m_history.add("cloud: the answer to the confirmation of " + std::to_string(id) + " is lost");
        throw AgentError("ENetHTTPClientException", "Recv failure: Connection reset by peer");
    }
    m_scheduler.sleep(m_scheduler.uniform(5, 200));
    return true;
}

const CloudJob *Cloud::jobOfInvoice(const std::string &url) const
{
    const auto it = m_byInvoice.find(url);
    // Null for a URL that was never posted.
    return it == m_byInvoice.end() ? nullptr : &m_jobs.at(it->second);
}

} // namespace tulmo::sim
