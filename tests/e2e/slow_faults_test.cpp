// The two faults that take the agent's own time limits to show: a poll reply slower than the
// 20 s reply time-out, and a print tool that hangs past its 30 s limit (both a tenth of that in a
// test build with a time scale).
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tulmo::e2e {
namespace {

using fake::FaultType;
using fake::RequestKind;

TEST(SlowFaultsE2e, PollReplySlowerThanTheTimeOutIsANetworkErrorAndPollingGoesOn)
{
    fake::FakeService service(QuickService());
    service.start();
    AgentSandbox sandbox;
    sandbox.writeConfig(service);

    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return RequestsOf(service, RequestKind::Poll).size() >= 2; }, 20s))
        << agent->output();
    fake::Fault slow = MakeFault(FaultType::Delay, 1);
    slow.delayMs = platform::ScaledMs(25000);
    service.setFault(RequestKind::Poll, slow);
    ASSERT_TRUE(agent->waitForText("\nNetwork Error: ", 40s)) << agent->output();
    // Listed from the poll after the slow one on.
    service.addJob({.id = 20, .finId = 1, .factorId = 120});
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 20) == 1; }, 20s)) << agent->output();
    // The service has it; the agent still deletes its row and says so.
    ASSERT_TRUE(agent->waitForLine("success print 20", 10s)) << agent->output();
    agent->stop();
    const std::string log = agent->output();

    // One poll ran into the reply time-out, not the service's delay; libcurl says when.
    const std::string timedOut = "\nNetwork Error: Operation timed out after ";
    const size_t at = log.find(timedOut);
    ASSERT_NE(at, std::string::npos) << log;
    const auto afterMs =
        std::chrono::milliseconds(std::strtoll(log.c_str() + at + timedOut.size(), nullptr, 10));
    EXPECT_GE(afterMs, Scaled(20s)) << log;
    EXPECT_LT(afterMs, Scaled(25s)) << log;
    EXPECT_EQ(DownloadsOf(service, 120), 1);
    EXPECT_EQ(sandbox.printRunsOf(120), 1);
    EXPECT_EQ(ConfirmRequestsOf(service, 20), 1);
    EXPECT_TRUE(sandbox.jobRows().empty());
}

TEST(SlowFaultsE2e, HangingPrintToolIsEndedAndTheJobPrintedAtTheNextListing)
{
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 30, .finId = 2, .factorId = 130});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    sandbox.setPrintToolControl({{"FAKE_PRINT_SLEEP_MS", std::to_string(platform::ScaledMs(35000))}});

    auto agent = sandbox.start();
    // Listed once, then held back until the hang is over, so the hang happens exactly once.
    ASSERT_TRUE(WaitUntil([&] { return DownloadsOf(service, 130) == 1; }, 20s)) << agent->output();
    service.clearJobs();
    ASSERT_TRUE(agent->waitForLine("Timed-out process was terminated.", 45s)) << agent->output();
    EXPECT_EQ(ConfirmRequestsOf(service, 30), 0);
    sandbox.clearPrintToolControl();
    service.addJob({.id = 30, .finId = 2, .factorId = 130});

    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 30) == 1; }, 20s)) << agent->output();
    // The service has it; the agent still deletes its row and says so.
    ASSERT_TRUE(agent->waitForLine("success print 30", 10s)) << agent->output();
    agent->stop();
    const std::string log = agent->output();

    const auto lines = SplitLines(log);
    const auto timedOut =
        std::find(lines.begin(), lines.end(),
                  "Process timed out after " + std::to_string(platform::ScaledMs(30000)) + " ms.");
    ASSERT_NE(timedOut, lines.end()) << log;
    ASSERT_NE(timedOut + 1, lines.end());
    EXPECT_EQ(*(timedOut + 1), "Timed-out process was terminated.");
    EXPECT_EQ(CountLines(log, "Print command failed. ExitCode=4294967295"), 1) << log;
    EXPECT_EQ(CountLines(log, "success print 30"), 1) << log;
    EXPECT_EQ(DownloadsOf(service, 130), 2);
    // The hung run was ended before it printed; only the second one reached the printer.
    EXPECT_EQ(sandbox.printRunsOf(130), 1);
    EXPECT_EQ(ConfirmRequestsOf(service, 30), 1);
    EXPECT_TRUE(sandbox.jobRows().empty());
}

} // namespace
} // namespace tulmo::e2e
