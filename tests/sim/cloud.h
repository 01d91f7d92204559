// The cloud service as the agent meets it: jobs posted over the night, listed at each poll
// (lagging, repeated, taken before a confirmation that arrives after), answered with errors at
// seeded moments, and each confirmation recorded with what had printed by then.
#pragma once

#include "protocol/client_values.h"
#include "protocol/http_transport.h"
#include "tests/sim/history.h"
#include "tests/sim/scheduler.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tulmo::sim {

// How the service answers for now.
enum class CloudFault {
    None,
    ServerError, // 500, 502 or 503
    Busy,        // 429
    Timeout,     // no answer within the agent's 20 s
    Reset,       // the connection drops before an answer
    Refused,     // nothing listens
    LostReply,   // confirmations are taken, but their answer is lost on the way back
};

struct CloudJob {
    int64_t id = 0;
    int32_t jobTyp = 0;
    int64_t finId = 0;
    int64_t factorId = 0;
    std::string invoiceUrl; // what the agent downloads for it
    Ms postedAt = 0;
    bool confirmed = false;
    Ms confirmedAt = 0;
    int confirmations = 0;
};

class Cloud {
public:
    Cloud(Scheduler &scheduler, History &history, const ClientValues &client)
        : m_scheduler(scheduler), m_history(history), m_client(client)
    {
    }

    // Posts count new jobs now; a share of them of another type, which the agent leaves alone.
    void post(int count, double otherTypeShare);
    void setFault(CloudFault fault) { m_fault = fault; }
    [[nodiscard]] CloudFault fault() const { return m_fault; }
    // Listings come from the service's state up to lag ms ago (0: always up to date), and list a
    // job twice sometimes. The agent counts on a lag shorter than ten minutes.
    void setLag(Ms lag) { m_lag = lag; }
    void setRepeats(bool repeats) { m_repeats = repeats; }

    // The poll, answered from the service's state now; its answer (or failure) takes latency to
    // reach the agent. Throws as the transport does when no answer comes.
    [[nodiscard]] HttpResponse poll(Ms &latency);
    // The confirmation, on the agent's worker: it waits for the answer.
    [[nodiscard]] bool confirm(int64_t id);

    // Told of every confirmation the service accepts (the invariants check the paper).
    std::function<void(const CloudJob &)> onConfirmed;

    [[nodiscard]] const CloudJob *jobOfInvoice(const std::string &url) const;
    [[nodiscard]] const std::map<int64_t, CloudJob> &jobs() const { return m_jobs; }
    // Jobs of type 0 not confirmed yet.
    [[nodiscard]] std::vector<int64_t> pending() const;
    [[nodiscard]] uint64_t polls() const { return m_polls; }
    [[nodiscard]] Ms lastPollAt() const { return m_lastPollAt; }
    [[nodiscard]] size_t largestListing() const { return m_largestListing; }

private:
    // Throws when the fault in force leaves a request without an answer; latency: how long the
    // request takes to fail.
    void failIfFaulty(const std::string &what, Ms &latency);
    std::string listing(const std::vector<int64_t> &ids) const;

    Scheduler &m_scheduler;
    History &m_history;
    const ClientValues &m_client;
    std::map<int64_t, CloudJob> m_jobs;
    std::unordered_map<std::string, int64_t> m_byInvoice;
    // The jobs not confirmed yet, as they stood at recent moments, oldest first.
    std::vector<std::pair<Ms, std::vector<int64_t>>> m_states;
    CloudFault m_fault = CloudFault::None;
    Ms m_lag = 0;
    bool m_repeats = false;
    int64_t m_nextId = 5001;
    uint64_t m_polls = 0;
    Ms m_lastPollAt = -1;
    size_t m_largestListing = 0;
};

} // namespace tulmo::sim
