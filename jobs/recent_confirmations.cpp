/*
 * Remembers each recently confirmed job id with the poll count and the reply in hand at its
 * confirmation, and its time, in a map. A deque keeps the ids in first-confirmation order, so
 * pruning only looks at the front. accepted prunes before it records; isStaleListing and
 * confirmedWithinLag only read the map.
 */
#include "jobs/recent_confirmations.h"

#include <algorithm>

namespace tulmo {

void RecentConfirmations::forgetBefore(TimePoint then)
{
    // Oldest first: a confirmed again keeps its place and its first time.
    while (!m_order.empty()) {
        const auto oldest = m_confirmed.find(m_order.front());
        if (oldest != m_confirmed.end() && oldest->second.at >= then)
            break;
        if (oldest != m_confirmed.end())
            m_confirmed.erase(oldest);
        m_order.pop_front();
    }
}

void RecentConfirmations::accepted(int64_t id, uint64_t pollsStarted, uint64_t duringReplyOf, TimePoint now,
                                   bool again, TimePoint forgetBefore)
{
    this->forgetBefore(forgetBefore);
    if (m_confirmed.find(id) == m_confirmed.end())
        m_order.push_back(id);
    Confirmed &entry = m_confirmed[id];
    const TimePoint at = again ? entry.at : now;
    entry = {pollsStarted, duringReplyOf, at};
}

bool RecentConfirmations::isStaleListing(int64_t id, uint64_t pollNumber) const
{
    const auto it = m_confirmed.find(id);
    if (it == m_confirmed.end())
        return false;
    // Stale means the poll started before the acceptance and is not the poll whose reply produced
    // it. Example: accepted with 5 polls started during reply of 4: poll 5 is stale, 4 and 6 are
    // not.
    return pollNumber <= it->second.pollsStartedThen && pollNumber != it->second.duringReplyOf;
}

std::optional<int64_t> RecentConfirmations::confirmedWithinLag(int64_t id, TimePoint listingArrived) const
{
    const auto it = m_confirmed.find(id);
    if (it == m_confirmed.end())
        return std::nullopt;
    const auto since = listingArrived - it->second.at;
    if (since >= kRelistingIsLagWithin)
        return std::nullopt;
    // A listing that arrived before the confirmation gives a negative span, clamped to 0; one
    // arriving 90 s after gives 90.
    return std::max<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count(), 0);
}

} // namespace tulmo
