// The job gate: replies wait for the store and for a running dispatch, the newest replacing an
// older one; the
// printer settings window and the end of the program wait for a running dispatch, and once either
// waits no further job is taken.
#include "jobs/job_gate.h"
#include "platform/agent_error.h"
#include "tests/support/test_queue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tulmo;

namespace {

class JobGateTest : public ::testing::Test {
protected:
    std::function<void()> reply(int n)
    {
        return [this, n] { events.push_back("reply " + std::to_string(n)); };
    }

    std::shared_ptr<test::TestQueue> queue = std::make_shared<test::TestQueue>();
    JobGate gate{queue};
    std::vector<std::string> events;
};

} // namespace

TEST_F(JobGateTest, RepliesWaitForTheStoreAndOnlyTheNewestIsKept)
{
    for (int n = 1; n <= 1000; ++n)
        gate.takeReply(reply(n));
    queue->runPending();
    EXPECT_TRUE(events.empty());

    gate.storeOpened();
    queue->runPending();
    EXPECT_EQ(events, (std::vector<std::string>{"reply 1000"}));

    // With nothing waiting and the store open, a reply runs at once.
    gate.takeReply(reply(3));
    EXPECT_EQ(events.back(), "reply 3");
}

TEST_F(JobGateTest, AReplyArrivingWhileOneWaitsReplacesItEvenWhenTheGateIsOpen)
{
    gate.takeReply(reply(1));
    gate.storeOpened(); // opens, but the waiting reply only runs from the queue
    gate.takeReply(reply(3));
    EXPECT_TRUE(events.empty());
    queue->runPending();
    EXPECT_EQ(events, (std::vector<std::string>{"reply 3"}));
}

TEST_F(JobGateTest, ADispatchHoldsRepliesAndRefusesASecondDispatch)
{
    gate.storeOpened();
    {
        JobGate::DispatchScope dispatch(gate);
        EXPECT_FALSE(gate.canTakeJobs());
        EXPECT_THROW(JobGate::DispatchScope second(gate), AgentError);
        gate.takeReply(reply(1));
        queue->runPending();
        EXPECT_TRUE(events.empty());
    }
    EXPECT_TRUE(gate.canTakeJobs());
    queue->runPending();
    EXPECT_EQ(events, (std::vector<std::string>{"reply 1"}));
}

TEST_F(JobGateTest, SettingsRequestedDuringADispatchOpenAfterItAndBeforeWaitingReplies)
{
    gate.storeOpened();
    std::optional<bool> takingJobsWhileOpen;
    {
        JobGate::DispatchScope dispatch(gate);
        gate.requestSettings([&] {
            events.push_back("settings");
            takingJobsWhileOpen = gate.canTakeJobs();
            // A reply that comes while the window is open waits until it closes.
            gate.takeReply(reply(2));
            queue->runPending();
        });
        gate.takeReply(reply(1));
        // From the request on, the reply being handled takes no further job.
        EXPECT_FALSE(gate.canTakeJobs());
        queue->runPending();
        EXPECT_TRUE(events.empty());
    }
    queue->runPending();
    EXPECT_EQ(events, (std::vector<std::string>{"settings", "reply 2"}));
    EXPECT_EQ(takingJobsWhileOpen, false);
    EXPECT_TRUE(gate.canTakeJobs());
}

TEST_F(JobGateTest, SettingsOpenAtOnceWithoutADispatch)
{
    gate.storeOpened();
    gate.requestSettings([&] { events.push_back("settings"); });
    EXPECT_EQ(events, (std::vector<std::string>{"settings"}));
    EXPECT_FALSE(gate.settingsOpen());
}

TEST_F(JobGateTest, QuitDuringADispatchWaitsForItAndThenTakesNoJob)
{
    gate.storeOpened();
    int quits = 0;
    {
        JobGate::DispatchScope dispatch(gate);
        gate.requestQuit([&] { ++quits; });
        gate.requestSettings([&] { events.push_back("settings"); });
        gate.takeReply(reply(1));
        EXPECT_EQ(quits, 0);
        EXPECT_FALSE(gate.canTakeJobs());
    }
    queue->runPending();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(events.empty()); // neither the settings window nor the waiting reply
    EXPECT_FALSE(gate.canTakeJobs());

    gate.requestQuit([&] { ++quits; }); // no dispatch: at once
    EXPECT_EQ(quits, 2);
}

TEST_F(JobGateTest, NothingRunsInsideAReplyThatProcessesEvents)
{
    gate.storeOpened();
    gate.takeReply([&] {
        events.push_back("reply 1 begins");
        // As the events processed while a confirmation runs aside.
        gate.takeReply(reply(2));
        gate.requestSettings([&] { events.push_back("settings"); });
        queue->runPending();
        EXPECT_FALSE(gate.canTakeJobs()); // the rest of reply 1 is left for a later listing
        events.push_back("reply 1 ends");
    });
    queue->runPending();
    EXPECT_EQ(events, (std::vector<std::string>{"reply 1 begins", "reply 1 ends", "settings", "reply 2"}));
}

TEST_F(JobGateTest, WhatWaitsForAReplyRunsAlsoWhenTheReplyEndsByAnError)
{
    gate.storeOpened();
    EXPECT_THROW(gate.takeReply([&] {
        gate.requestSettings([&] { events.push_back("settings"); });
        throw AgentError("EConvertError", "bad reply");
    }),
                 AgentError);
    queue->runPending();
    EXPECT_EQ(events, (std::vector<std::string>{"settings"}));
}
