// The jobs this agent confirmed lately, kept for the listings that can still name them: a listing
// the service answered before it took a confirmation, which arrives after it, and a service that
// lags and lists a confirmed job again for a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <unordered_map>

namespace tulmo {

class RecentConfirmations {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // A job confirmed this recently and listed again is a lagging listing: confirmed again, not
    // printed. The service's listings lag less than this.
    static constexpr std::chrono::minutes kRelistingIsLagWithin{10};

    // The service accepted the job's confirmation at now. pollsStarted: polls started by then;
    // duringReplyOf: the poll whose reply was being handled (0: none). again: the confirmation of a
    // lagging listing, which keeps the time of the first one, so a service that keeps listing the
    // job gets it printed again once the window is over. Confirmations from before forgetBefore go:
    // no listing in hand or to come can name them. So the memory holds the confirmations of the
    // lag window and of the replies in hand, however many that is, and never fewer.
    void accepted(int64_t id, uint64_t pollsStarted, uint64_t duringReplyOf, TimePoint now, bool again,
                  TimePoint forgetBefore);
    // Drops the confirmations from before then, also while none is accepted (a night of store
    // failures confirms nothing, and the memory must not outlive the window meanwhile).
    void forgetBefore(TimePoint then);

    // The listing of poll pollNumber was answered before the service took the job's confirmation.
    [[nodiscard]] bool isStaleListing(int64_t id, uint64_t pollNumber) const;
    // Seconds from the job's confirmation to the arrival of a listing that names it, when that
    // lies within the lag window (0 for a listing that arrived before the confirmation).
    [[nodiscard]] std::optional<int64_t> confirmedWithinLag(int64_t id, TimePoint listingArrived) const;

    [[nodiscard]] size_t size() const { return m_confirmed.size(); }

private:
    struct Confirmed {
        uint64_t pollsStartedThen; // polls started when the service accepted the confirmation
        uint64_t duringReplyOf;    // the poll whose reply was being handled
        TimePoint at;
    };
    std::unordered_map<int64_t, Confirmed> m_confirmed;
    std::deque<int64_t> m_order;
};

} // namespace tulmo
