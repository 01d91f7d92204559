// The memory of recent confirmations: what a listing taken before, or lagging after, a
// confirmation is told, and what the memory lets go of.
#include "jobs/recent_confirmations.h"

#include <gtest/gtest.h>

using namespace tulmo;
using namespace std::chrono_literals;

namespace {
const RecentConfirmations::TimePoint kStart{};
}

TEST(RecentConfirmations, AListingFromBeforeTheConfirmationIsStaleUnlessItsReplyWasTheOneUnderWay)
{
    RecentConfirmations memory;
    // Confirmed while poll 4's reply was handled, with 6 polls started.
    memory.accepted(7, 6, 4, kStart, false, kStart);
    const std::pair<uint64_t, bool> cases[] = {{3, true}, {4, false}, {6, true}, {7, false}};
    for (const auto &[poll, stale] : cases)
        EXPECT_EQ(memory.isStaleListing(7, poll), stale) << poll;
    EXPECT_FALSE(memory.isStaleListing(8, 3));
}

TEST(RecentConfirmations, TheLagWindowCountsToTheListingsArrival)
{
    RecentConfirmations memory;
    memory.accepted(7, 1, 0, kStart + 60s, false, kStart);
    EXPECT_EQ(memory.confirmedWithinLag(7, kStart + 30s), 0); // arrived before the confirmation
    EXPECT_EQ(memory.confirmedWithinLag(7, kStart + 659s), 599);
    EXPECT_FALSE(memory.confirmedWithinLag(7, kStart + 660s));
    // Confirmed again, for a lagging listing: the window still counts from the first time.
    memory.accepted(7, 2, 0, kStart + 500s, true, kStart);
    EXPECT_FALSE(memory.confirmedWithinLag(7, kStart + 660s));
}

TEST(RecentConfirmations, HoldsEveryConfirmationSinceTheLimitHoweverMany)
{
    RecentConfirmations memory;
    // More than a count-bounded memory ever held: all of them within the limit stay.
    for (int64_t id = 1; id <= 6000; ++id)
        memory.accepted(id, 1, 0, kStart + std::chrono::milliseconds(id), false, kStart);
    EXPECT_EQ(memory.size(), 6000u);
    EXPECT_TRUE(memory.isStaleListing(1, 1));
    // The next confirmation lets go of those from before its limit, and only those.
    memory.accepted(6001, 1, 0, kStart + 20min, false, kStart + 3001ms);
    EXPECT_EQ(memory.size(), 3001u);
    EXPECT_FALSE(memory.isStaleListing(3000, 1));
    EXPECT_TRUE(memory.isStaleListing(3001, 1));
    // With no confirmation since, a later reply's limit lets them go all the same.
    memory.forgetBefore(kStart + 20min);
    EXPECT_EQ(memory.size(), 1u);
    EXPECT_TRUE(memory.isStaleListing(6001, 1));
}
