// Jobs left in the store by an agent that died: after a restart a printed but unconfirmed job is
// confirmed without printing again, and a job still at status 0 is printed.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

namespace tulmo::e2e {
namespace {

using fake::FaultType;
using fake::RequestKind;

TEST(RestartE2e, StoredJobsAreConfirmedOrPrintedAfterARestart)
{
    fake::FakeService service(QuickService());
    service.start();
    // Every confirmation fails until the agent is gone.
    service.setFault(RequestKind::Confirm, MakeFault(FaultType::Status, -1, 500, "down"));
    service.addJob({.id = 10, .finId = 4, .factorId = 110});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);

    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return ConfirmRequestsOf(service, 10) >= 1; }, 30s)) << agent->output();
    agent->kill();
    EXPECT_EQ(DownloadsOf(service, 110), 1);

    // What the dead agent left: job 10 printed (status 1). Job 11 never reached the printer.
    auto rows = sandbox.jobRows();
    ASSERT_EQ(rows.size(), 1u) << agent->output();
    EXPECT_EQ(rows[0].id, 10);
    EXPECT_EQ(rows[0].jStatus, 1);
    sandbox.insertJob({.id = 11, .factorId = 111, .finId = 6, .jStatus = 0, .dateStamp = "1403/03/03"});
    service.addJob({.id = 11, .finId = 6, .factorId = 111});

    service.clearFaults();
    auto restarted = sandbox.start();
    ASSERT_TRUE(WaitUntil(
        [&] { return ConfirmationsOf(service, 10) == 1 && ConfirmationsOf(service, 11) == 1; }, 30s))
        << restarted->output();
    const size_t polls = RequestsOf(service, RequestKind::Poll).size();
    ASSERT_TRUE(WaitUntil([&] { return RequestsOf(service, RequestKind::Poll).size() >= polls + 3; }, 10s));
    restarted->stop();
    const std::string log = restarted->output();

    EXPECT_EQ(DownloadsOf(service, 110), 1) << "job 10 was printed again";
    EXPECT_EQ(sandbox.printRunsOf(110), 1);
    EXPECT_EQ(DownloadsOf(service, 111), 1);
    EXPECT_EQ(sandbox.printRunsOf(111), 1);
    EXPECT_EQ(ConfirmRequestsOf(service, 10), 2);
    EXPECT_EQ(ConfirmRequestsOf(service, 11), 1);
    EXPECT_EQ(CountLines(log, "success print 10"), 1) << log;
    EXPECT_EQ(CountLines(log, "success print 11"), 1) << log;
    EXPECT_EQ(CountLines(log, "GoToPrint"), 1) << log;
    EXPECT_TRUE(sandbox.jobRows().empty());
}

} // namespace
} // namespace tulmo::e2e
