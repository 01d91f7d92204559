// A job's ticket reaches each routed printer once, through the real program: duplicates in a
// reply, a printer that keeps failing, kills between and after printers, a print tool that fails
// once, and replies holding elements that can't be read.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

namespace tulmo::e2e {
namespace {

// Under AddressSanitizer the resident size holds its quarantine of freed blocks, which grows by
// design: there the run only feeds the sanitizers' own checks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeIsTheAgents = false;
#else
constexpr bool kResidentSizeIsTheAgents = true;
#endif

class ExactlyOnceE2e : public ::testing::Test {
protected:
    ExactlyOnceE2e() : service(QuickService())
    {
        service.start();
        sandbox.writeConfig(service);
        sandbox.addPrinter("P1", 1);
        sandbox.addPrinter("P2", 1);
    }

    // Print runs of the job's invoice on P1 and P2.
    std::pair<int, int> printed(int64_t factorId) const
    {
        return {sandbox.printRunsOf(factorId, "P1"), sandbox.printRunsOf(factorId, "P2")};
    }
    // Waits for the confirmation, then for a few more polls that might print it again.
    ::testing::AssertionResult confirmedAndSettled(AgentProcess &agent, int64_t id)
    {
        if (!WaitUntil([&] { return ConfirmationsOf(service, id) >= 1; }, 30s))
            return ::testing::AssertionFailure() << "job " << id << " never confirmed\n" << agent.output();
        const size_t polls = RequestsOf(service, fake::RequestKind::Poll).size();
        if (!WaitUntil([&] { return RequestsOf(service, fake::RequestKind::Poll).size() >= polls + 3; }, 15s))
            return ::testing::AssertionFailure() << "polling stopped\n" << agent.output();
        return ::testing::AssertionSuccess();
    }

    fake::FakeService service;
    AgentSandbox sandbox;
};

using Printed = std::pair<int, int>;

TEST_F(ExactlyOnceE2e, AJobListedTwiceInOneReplyPrintsOnce)
{
    service.addJob({.id = 901, .finId = 1, .factorId = 9901});
    service.addJob({.id = 901, .finId = 1, .factorId = 9901});
    auto agent = sandbox.start();
    ASSERT_TRUE(confirmedAndSettled(*agent, 901));
    agent->stop();
    EXPECT_EQ(printed(9901), Printed(1, 1)) << agent->output();
    EXPECT_EQ(ConfirmationsOf(service, 901), 1);
}

TEST_F(ExactlyOnceE2e, AnAlwaysFailingPrinterIsRetriedAloneAndTheOtherPrintsOnce)
{
    sandbox.setPrintToolControl({{"FAKE_PRINT_FAIL_PRINTERS", "P2"}});
    service.addJob({.id = 902, .finId = 1, .factorId = 9902});
    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return CountLines(agent->output(), "DownloadAndPrintPDF> 0") >= 4; }, 40s))
        << agent->output();
    EXPECT_EQ(printed(9902).first, 1) << agent->output();
    EXPECT_GE(
        CountLines(agent->output(), "Print failed on P2 for job 902; it is tried again at the next listing"),
        4);
    EXPECT_EQ(ConfirmRequestsOf(service, 902), 0);

    sandbox.clearPrintToolControl();
    ASSERT_TRUE(confirmedAndSettled(*agent, 902));
    agent->stop();
    EXPECT_EQ(printed(9902), Printed(1, 1)) << agent->output();
    EXPECT_EQ(ConfirmationsOf(service, 902), 1);
}

TEST_F(ExactlyOnceE2e, KilledInThePauseAfterEachPrinterAndRestarted)
{
    // The routing table lists P1 first, so the first success is P1's and the second P2's.
    struct Case {
        int64_t id;
        int successesBeforeKill;
    };
    for (const Case c : {Case{903, 1}, Case{904, 2}}) {
        SCOPED_TRACE(c.id);
        service.clearJobs();
        service.addJob({.id = c.id, .finId = 1, .factorId = c.id + 9000});
        auto agent = sandbox.start();
        ASSERT_TRUE(WaitUntil(
            [&] { return CountLines(agent->output(), "DownloadAndPrintPDF> -1") >= c.successesBeforeKill; },
            30s))
            << agent->output();
        agent->kill();
        auto restarted = sandbox.start();
        ASSERT_TRUE(confirmedAndSettled(*restarted, c.id));
        restarted->stop();
        EXPECT_EQ(printed(c.id + 9000), Printed(1, 1)) << agent->output() << restarted->output();
        EXPECT_EQ(ConfirmationsOf(service, c.id), 1);
    }
}

TEST_F(ExactlyOnceE2e, APrintToolFailingOnceOnTheLastPrinter)
{
    sandbox.setPrintToolControl({{"FAKE_PRINT_FAIL_PRINTERS", "P2"}});
    service.addJob({.id = 906, .finId = 1, .factorId = 9906});
    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForLine("DownloadAndPrintPDF> 0", 30s)) << agent->output();
    sandbox.clearPrintToolControl();
    ASSERT_TRUE(confirmedAndSettled(*agent, 906));
    agent->stop();
    EXPECT_EQ(printed(9906), Printed(1, 1)) << agent->output();
}

TEST_F(ExactlyOnceE2e, UnreadableElementsAndHugeNumbersLeaveTheOtherJobsOfTheReply)
{
    // The first listing only: the stand-in itself can't hold a number beyond a double.
    service.setFault(fake::RequestKind::Poll,
                     MakeFault(fake::FaultType::Status, 1, 200,
                               R"([{"id":1.5,"factorId":9907},{"id":99999999999999999999,"factorId":9907},)"
                               R"({"id":907,"jobTyp":0,"finId":1,"factorId":9907,"total":1e400,"note":)" +
                                   std::string(400, '9') + "}]"));
    auto agent = sandbox.start();
    ASSERT_TRUE(confirmedAndSettled(*agent, 907));
    agent->stop();
    const std::string log = agent->output();
    EXPECT_EQ(printed(9907), Printed(1, 1)) << log;
    EXPECT_NE(log.find("'1.5' is not a valid integer value"), std::string::npos) << log;
    EXPECT_NE(log.find("'99999999999999999999' is not a valid integer value"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid JSON response"), std::string::npos) << log;
}

TEST_F(ExactlyOnceE2e, AServiceThatListsAConfirmedJobAgainGetsItConfirmedAgainNotPrinted)
{
    // The service accepts the confirmation but its next listings still hold the job.
    const fake::Job job{.id = 908, .finId = 1, .factorId = 9908};
    service.setFault(fake::RequestKind::Poll,
                     MakeFault(fake::FaultType::Status, 10, 200, "[" + fake::JobJson(job) + "]"));
    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return RequestsOf(service, fake::RequestKind::Poll).size() >= 13; }, 60s))
        << agent->output();
    agent->stop();
    const std::string log = agent->output();
    EXPECT_EQ(printed(9908), Printed(1, 1)) << log;
    EXPECT_GE(CountPrefixed(log, "Job 908 was confirmed "), 1) << log;
    EXPECT_EQ(CountPrefixed(log, "Job 908 was confirmed "), ConfirmRequestsOf(service, 908) - 1) << log;
}

TEST(ConfirmationE2e, AJobThatArrivedAtStatusOneAndNeverPrintedIsNeverConfirmed)
{
    // Listed first at status 1 while the print tool fails: stored at 1, not printed. Listed
    // again at status 0, it must not be confirmed as if this agent had printed it.
    fake::FakeService service(QuickService());
    service.start();
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    sandbox.setPrintToolControl({{"FAKE_PRINT_EXIT", "1"}});
    service.addJob({.id = 7, .finId = 1, .factorId = 9007, .jStatus = 1});
    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForLine(
        "Print failed on [Windows Default Printer] for job 7; it is tried again at the next listing", 30s))
        << agent->output();
    sandbox.clearPrintToolControl();
    service.clearJobs();
    service.addJob({.id = 7, .finId = 1, .factorId = 9007, .jStatus = 0});
    const size_t polls = RequestsOf(service, fake::RequestKind::Poll).size();
    ASSERT_TRUE(
        WaitUntil([&] { return RequestsOf(service, fake::RequestKind::Poll).size() >= polls + 4; }, 20s))
        << agent->output();
    agent->stop();
    EXPECT_EQ(ConfirmRequestsOf(service, 7), 0) << agent->output();
    EXPECT_EQ(CountLines(agent->output(), "success print 7"), 0);
    EXPECT_EQ(sandbox.printCalls().size(), 1u);
}

// A minute of a failing printer at a 200 ms poll interval: the replies that come in while each
// dispatch runs don't pile up.
TEST(ExactlyOnceSlowE2e, MemoryStaysFlatWhileAPrinterFails)
{
    fake::ServiceOptions options = QuickService();
    options.normalInterval = 200;
    options.errorInterval = 200;
    fake::FakeService service(options);
    service.start();
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    sandbox.addPrinter("P1", 1);
    sandbox.addPrinter("P2", 1);
    sandbox.setPrintToolControl({{"FAKE_PRINT_FAIL_PRINTERS", "P2"}});
    for (int64_t id = 910; id < 915; ++id)
        service.addJob({.id = id, .finId = 1, .factorId = id + 9000});
    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForLine("DownloadAndPrintPDF> 0", 30s)) << agent->output();
    // Watched as long as the agent's own waits (the pauses between printers) allow about as many
    // rounds as a minute does at real times.
    ASSERT_TRUE(WaitUntil([] { return false; }, Scaled(15s)) == false);
    const long early = agent->residentKb();
    ASSERT_TRUE(WaitUntil([] { return false; }, Scaled(45s)) == false);
    const long late = agent->residentKb();
    ASSERT_GT(early, 0);
    if (kResidentSizeIsTheAgents) {
        EXPECT_LT(late - early, 8 * 1024) << "RSS grew from " << early << " kB to " << late << " kB";
    }
    EXPECT_TRUE(agent->running());
    for (int64_t id = 910; id < 915; ++id)
        EXPECT_EQ(sandbox.printRunsOf(id + 9000, "P1"), 1) << id;
    agent->stop();
}

} // namespace
} // namespace tulmo::e2e
