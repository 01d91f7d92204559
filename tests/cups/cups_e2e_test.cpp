// The real program printing through CUPS: no print tool beside it, CUPS_SERVER pointing at a
// private scheduler whose queues file what they print.
#include "tests/cups/private_cups.h"
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>

namespace tulmo::e2e {
namespace {

using fake::RequestKind;
using test::PrivateCups;

// Two-page invoices, so pages = copies x invoice pages tells copies and pages apart.
fake::ServiceOptions TwoPageService()
{
    fake::ServiceOptions options = QuickService();
    options.invoicePages = 2;
    return options;
}

// Three more polls answered: listings that named a job before its confirmation was taken, and
// a few after, have all been handled by then.
bool ThreeMorePolls(const fake::FakeService &service, std::chrono::seconds limit)
{
    const size_t polls = RequestsOf(service, RequestKind::Poll).size();
    return WaitUntil([&] { return RequestsOf(service, RequestKind::Poll).size() >= polls + 3; }, limit);
}

// An agent sandbox without the print tool, so the agent prints through CUPS.
struct CupsAgent {
    explicit CupsAgent(const fake::FakeService &service)
    {
        sandbox.writeConfig(service);
        std::filesystem::remove(sandbox.binDirectory() + "/SumatraPDF.exe");
    }
    std::unique_ptr<AgentProcess> start(const PrivateCups &cups)
    {
        return sandbox.start({{"CUPS_SERVER", cups.server()}});
    }
    AgentSandbox sandbox;
};

TEST(CupsE2e, RoutedJobComesOutOnEveryQueueWithItsCopiesAndIsConfirmed)
{
    PrivateCups cups({"Kitchen", "Counter"}, "Counter");
    fake::FakeService service(TwoPageService());
    service.start();
    service.addJob({.id = 41, .finId = 3, .factorId = 141});
    CupsAgent agent(service);
    agent.sandbox.addPrinter("Kitchen", 2);
    agent.sandbox.addPrinter("Counter", 1);

    auto process = agent.start(cups);
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 41) == 1; }, 30s)) << process->output();
    ASSERT_TRUE(process->waitForLine("success print 41", 10s)) << process->output();
    process->stop();
    const std::string log = process->output();

    const auto kitchen = cups.documents("Kitchen");
    const auto counter = cups.documents("Counter");
    ASSERT_EQ(kitchen.size(), 1u);
    ASSERT_EQ(counter.size(), 1u);
    EXPECT_EQ(PrivateCups::pagesOf(kitchen[0]), 4);
    EXPECT_EQ(PrivateCups::pagesOf(counter[0]), 2);
    EXPECT_EQ(CountLines(log, "Printer: Kitchen"), 1) << log;
    EXPECT_EQ(CountLines(log, "Printer: Counter"), 1) << log;
    EXPECT_EQ(CountLines(log, "Copies: 2"), 1) << log;
    EXPECT_EQ(CountLines(log, "CUPS job Kitchen-1 completed."), 1) << log;
    EXPECT_EQ(CountLines(log, "CUPS job Counter-2 completed."), 1) << log;
    EXPECT_EQ(CountLines(log, "DownloadAndPrintPDF> -1"), 2) << log;
    EXPECT_EQ(CountPrefixed(log, "SumatraPDF.exe not found"), 0) << log;
    EXPECT_EQ(ConfirmRequestsOf(service, 41), 1);
    EXPECT_TRUE(agent.sandbox.jobRows().empty());
}

// A fault on one routed queue fails the job's print with CUPS's reason and holds back its
// confirmation; once the fault is cleared, the next listing prints that queue exactly once.
struct QueueFault {
    const char *name;
    std::string queue; // routed with 2 copies, beside Counter with 1
    std::function<void(PrivateCups &)> make;
    std::string logged; // a line that starts with this
    std::string reason; // and holds CUPS's reason
    std::function<void(PrivateCups &)> clear;
};

void PrintTo(const QueueFault &fault, std::ostream *out)
{
    *out << fault.name;
}

class CupsFaultE2e : public ::testing::TestWithParam<QueueFault> {};

TEST_P(CupsFaultE2e, FailedPrintIsNotConfirmedAndTheQueuePrintsOnceWhenFixed)
{
    const QueueFault &fault = GetParam();
    PrivateCups cups({"Kitchen", "Counter"}, "Counter");
    fault.make(cups);
    fake::FakeService service(TwoPageService());
    service.start();
    service.addJob({.id = 42, .finId = 3, .factorId = 142});
    CupsAgent agent(service);
    agent.sandbox.addPrinter(fault.queue, 2);
    agent.sandbox.addPrinter("Counter", 1);

    auto process = agent.start(cups);
    // Two failed rounds: the job stays and is tried again at the next listing.
    ASSERT_TRUE(WaitUntil([&] { return CountLines(process->output(), "DownloadAndPrintPDF> 0") >= 2; }, 40s))
        << process->output();
    int reported = 0;
    for (const std::string &line : SplitLines(process->output()))
        reported += line.starts_with(fault.logged) && line.find(fault.reason) != std::string::npos ? 1 : 0;
    EXPECT_GE(reported, 2) << process->output();
    EXPECT_EQ(ConfirmRequestsOf(service, 42), 0);
    EXPECT_TRUE(cups.documents(fault.queue).empty());

    fault.clear(cups);
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 42) == 1; }, 30s)) << process->output();
    ASSERT_TRUE(process->waitForLine("success print 42", 10s)) << process->output();
    // Replies that listed the job before the service took the confirmation print nothing more.
    ASSERT_TRUE(ThreeMorePolls(service, 15s));
    process->stop();

    const auto printed = cups.documents(fault.queue);
    ASSERT_EQ(printed.size(), 1u) << process->output();
    EXPECT_EQ(PrivateCups::pagesOf(printed[0]), 4);
    EXPECT_EQ(cups.unfinishedJobs(), "");
    EXPECT_EQ(ConfirmRequestsOf(service, 42), 1);
    EXPECT_TRUE(agent.sandbox.jobRows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CupsFaultE2e,
    ::testing::Values(QueueFault{"MissingQueue", "Bar", [](PrivateCups &) {},
                                 "CUPS print failed: The printer or class does not exist.", "",
                                 [](PrivateCups &cups) { ASSERT_TRUE(cups.addQueue("Bar")); }},
                      QueueFault{"QueueRejectingJobs", "Kitchen",
                                 [](PrivateCups &cups) {
                                     ASSERT_EQ(cups.run("cupsreject -r 'closed for cleaning' Kitchen"), 0);
                                 },
                                 "CUPS print failed: Destination \"Kitchen\" is not accepting jobs.",
                                 "closed for cleaning",
                                 [](PrivateCups &cups) { ASSERT_EQ(cups.run("cupsaccept Kitchen"), 0); }},
                      QueueFault{"FailingBackend", "Kitchen",
                                 [](PrivateCups &cups) { cups.failBackend("Kitchen", "paper jam"); },
                                 "CUPS job Kitchen-", " aborted: processing-to-stop-point; paper jam",
                                 [](PrivateCups &cups) { cups.repairBackend("Kitchen"); }}),
    [](const ::testing::TestParamInfo<QueueFault> &testCase) { return std::string(testCase.param.name); });

// The agent killed while CUPS holds its print (a stopped queue): what became of that CUPS job by
// the next start decides whether the job prints again there, so it comes out exactly once.
struct LeftJob {
    const char *name;
    std::function<void(PrivateCups &)> whileGone; // after the kill, before the restart
    std::string logged;                           // by the restarted agent (a part of a line)
    std::function<void(PrivateCups &)> afterLine; // once it has logged that
    std::string document;                         // the one document Kitchen filed in the end
};

void PrintTo(const LeftJob &left, std::ostream *out)
{
    *out << left.name;
}

class CupsRestartE2e : public ::testing::TestWithParam<LeftJob> {};

TEST_P(CupsRestartE2e, JobCupsHeldWhenTheAgentDiedComesOutExactlyOnce)
{
    const LeftJob &left = GetParam();
    PrivateCups cups({"Kitchen"}, "Kitchen");
    ASSERT_EQ(cups.run("cupsdisable Kitchen"), 0);
    fake::FakeService service(TwoPageService());
    service.start();
    service.addJob({.id = 44, .finId = 3, .factorId = 144});
    CupsAgent agent(service);
    agent.sandbox.addPrinter("Kitchen", 1);

    auto first = agent.start(cups);
    // The job's note is in the store before this line shows (both are handed to the main thread
    // in that order).
    ASSERT_TRUE(first->waitForLine("Print job submitted to CUPS. JobId=1", 30s)) << first->output();
    first->kill();
    ASSERT_NE(cups.unfinishedJobs(), "");
    left.whileGone(cups);

    auto second = agent.start(cups);
    ASSERT_TRUE(second->waitForText(left.logged, 30s)) << second->output();
    if (left.afterLine)
        left.afterLine(cups);
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 44) == 1; }, 40s)) << second->output();
    ASSERT_TRUE(second->waitForLine("success print 44", 10s)) << second->output();
    // Listings sent before the confirmation was taken print nothing more.
    ASSERT_TRUE(ThreeMorePolls(service, 15s));
    second->stop();
    const std::string log = second->output();

    const auto printed = cups.documents("Kitchen");
    ASSERT_EQ(printed.size(), 1u) << log;
    EXPECT_EQ(std::filesystem::path(printed[0]).filename(), left.document);
    EXPECT_EQ(PrivateCups::pagesOf(printed[0]), 2);
    EXPECT_EQ(cups.unfinishedJobs(), "");
    const int submitted = left.document == "job-1.pdf" ? 0 : 1;
    EXPECT_EQ(CountPrefixed(log, "Print job submitted to CUPS."), submitted) << log;
    EXPECT_EQ(DownloadsOf(service, 144), 1 + submitted);
    EXPECT_EQ(ConfirmRequestsOf(service, 44), 1);
    EXPECT_TRUE(agent.sandbox.jobRows().empty());
}

INSTANTIATE_TEST_SUITE_P(
    LeftJobs, CupsRestartE2e,
    ::testing::Values(LeftJob{"CompletedMeanwhile",
                              [](PrivateCups &cups) {
                                  ASSERT_EQ(cups.run("cupsenable Kitchen"), 0);
                                  ASSERT_TRUE(WaitUntil([&] { return cups.unfinishedJobs().empty(); }, 20s));
                                  ASSERT_EQ(cups.documents("Kitchen").size(), 1u);
                              },
                              "CUPS job Kitchen-1 noted earlier completed; recorded as printed.", nullptr,
                              "job-1.pdf"},
                      // CUPS's history of it purged while the agent was down: its events tell.
                      LeftJob{"CompletedAndPurgedMeanwhile",
                              [](PrivateCups &cups) {
                                  ASSERT_EQ(cups.run("cupsenable Kitchen"), 0);
                                  ASSERT_TRUE(WaitUntil([&] { return cups.unfinishedJobs().empty(); }, 20s));
                                  ASSERT_EQ(cups.run("cancel -a -x Kitchen"), 0);
                                  std::string history;
                                  ASSERT_EQ(cups.run("lpstat -W completed -o Kitchen", &history), 0);
                                  ASSERT_EQ(history, "");
                              },
                              "CUPS job Kitchen-1 noted earlier completed; recorded as printed.", nullptr,
                              "job-1.pdf"},
                      // A restart of the scheduler keeps the history (and the subscriptions, not
                      // their events): the history tells.
                      LeftJob{"CompletedAndSchedulerRestartedMeanwhile",
                              [](PrivateCups &cups) {
                                  ASSERT_EQ(cups.run("cupsenable Kitchen"), 0);
                                  ASSERT_TRUE(WaitUntil([&] { return cups.unfinishedJobs().empty(); }, 20s));
                                  ASSERT_TRUE(cups.restart());
                              },
                              "CUPS job Kitchen-1 noted earlier completed; recorded as printed.", nullptr,
                              "job-1.pdf"},
                      // The queue still stopped: left there, and found printed once it runs.
                      LeftJob{"StillPending", [](PrivateCups &) {},
                              "CUPS job Kitchen-1 noted earlier is still pending in a queue that can't print now",
                              [](PrivateCups &cups) { ASSERT_EQ(cups.run("cupsenable Kitchen"), 0); },
                              "job-1.pdf"},
                      LeftJob{"CancelledMeanwhile",
                              [](PrivateCups &cups) {
                                  ASSERT_EQ(cups.run("cancel 1"), 0);
                                  ASSERT_EQ(cups.run("cupsenable Kitchen"), 0);
                              },
                              "CUPS job Kitchen-1 noted earlier was cancelled", nullptr,
                              "job-2.pdf"}),
    [](const ::testing::TestParamInfo<LeftJob> &testCase) { return std::string(testCase.param.name); });

// A stopped queue (out of paper) keeps its tickets and holds nobody up: the other queue prints
// each job at once, later listings submit nothing again, and once the queue runs each ticket
// comes out once on it and each job is confirmed once.
TEST(CupsHeldE2e, StoppedQueueKeepsItsTicketsWhileTheOtherQueuePrints)
{
    PrivateCups cups({"Kitchen", "Counter"}, "Counter");
    ASSERT_EQ(cups.run("cupsdisable -r 'out of paper' Kitchen"), 0);
    fake::FakeService service(TwoPageService());
    service.start();
    service.addJob({.id = 51, .finId = 3, .factorId = 151});
    service.addJob({.id = 52, .finId = 3, .factorId = 152});
    CupsAgent agent(service);
    agent.sandbox.addPrinter("Kitchen", 1);
    agent.sandbox.addPrinter("Counter", 1);

    auto process = agent.start(cups);
    ASSERT_TRUE(WaitUntil([&] { return cups.documents("Counter").size() == 2; }, 30s)) << process->output();
    // A few more listings while Kitchen is stopped: its tickets are asked about, never sent again.
    ASSERT_TRUE(ThreeMorePolls(service, 20s));
    std::string log = process->output();
    EXPECT_EQ(CountPrefixed(log, "Print job submitted to CUPS."), 4) << log;
    EXPECT_EQ(CountLines(log, "Printer: Kitchen"), 2) << log;
    EXPECT_EQ(CountLines(log, "Printer: Counter"), 2) << log;
    // Submitted once each; said again at each listing while the queue keeps them.
    EXPECT_EQ(CountPrefixed(log, "CUPS job Kitchen-1 waits in a queue that can't print now"), 1) << log;
    EXPECT_GE(CountPrefixed(log, "Job 51 waits in the print queue of Kitchen"), 2) << log;
    EXPECT_GE(CountPrefixed(log, "Job 52 waits in the print queue of Kitchen"), 2) << log;
    EXPECT_EQ(CountPrefixed(log, "CUPS job Kitchen-1 not completed within"), 0) << log;
    EXPECT_TRUE(cups.documents("Kitchen").empty());
    EXPECT_EQ(ConfirmRequestsOf(service, 51), 0);
    EXPECT_EQ(ConfirmRequestsOf(service, 52), 0);

    ASSERT_EQ(cups.run("cupsenable Kitchen"), 0);
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 51) == 1 && ConfirmationsOf(service, 52) == 1; },
                          30s))
        << process->output();
    ASSERT_TRUE(ThreeMorePolls(service, 15s));
    process->stop();
    log = process->output();
    EXPECT_EQ(cups.documents("Kitchen").size(), 2u) << log;
    EXPECT_EQ(cups.documents("Counter").size(), 2u) << log;
    EXPECT_EQ(CountLines(log, "Printer: Kitchen"), 2) << log;
    EXPECT_EQ(CountPrefixed(log, "Print job submitted to CUPS."), 4) << log;
    EXPECT_EQ(ConfirmRequestsOf(service, 51), 1);
    EXPECT_EQ(ConfirmRequestsOf(service, 52), 1);
    EXPECT_EQ(cups.unfinishedJobs(), "");
    EXPECT_TRUE(agent.sandbox.jobRows().empty());
}

// PreserveJobHistory No: CUPS drops each job the moment it completes. The queue's job events
// tell the agent it printed, so each route has one document and the job one confirmation.
TEST(CupsHistoryE2e, WithoutAJobHistoryEachRoutePrintsOnceAndTheJobIsConfirmedOnce)
{
    PrivateCups cups({"Kitchen", "Counter"}, "Counter", false);
    fake::FakeService service(TwoPageService());
    service.start();
    service.addJob({.id = 61, .finId = 3, .factorId = 161});
    CupsAgent agent(service);
    agent.sandbox.addPrinter("Kitchen", 1);
    agent.sandbox.addPrinter("Counter", 1);

    auto process = agent.start(cups);
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 61) == 1; }, 30s)) << process->output();
    ASSERT_TRUE(ThreeMorePolls(service, 15s));
    process->stop();
    const std::string log = process->output();
    EXPECT_EQ(cups.documents("Kitchen").size(), 1u) << log;
    EXPECT_EQ(cups.documents("Counter").size(), 1u) << log;
    EXPECT_EQ(CountLines(log, "CUPS job Kitchen-1 completed."), 1) << log;
    EXPECT_EQ(CountLines(log, "CUPS job Counter-2 completed."), 1) << log;
    EXPECT_EQ(ConfirmRequestsOf(service, 61), 1);
    EXPECT_TRUE(agent.sandbox.jobRows().empty());
}

// No history, and the scheduler restarted (its events gone) while the agent was down: nothing can
// tell whether the ticket came out. It is printed once more, said so, and never again.
TEST(CupsHistoryE2e, APrintNothingCanAccountForIsPrintedOnceMoreAndNeverAgain)
{
    PrivateCups cups({"Kitchen"}, "Kitchen", false);
    ASSERT_EQ(cups.run("cupsdisable Kitchen"), 0);
    fake::FakeService service(TwoPageService());
    service.start();
    service.addJob({.id = 45, .finId = 3, .factorId = 145});
    CupsAgent agent(service);
    agent.sandbox.addPrinter("Kitchen", 1);

    auto first = agent.start(cups);
    ASSERT_TRUE(first->waitForText("Job 45 waits in the print queue of Kitchen", 30s)) << first->output();
    first->kill();
    ASSERT_EQ(cups.run("cupsenable Kitchen"), 0);
    ASSERT_TRUE(WaitUntil([&] { return cups.documents("Kitchen").size() == 1 && cups.unfinishedJobs().empty(); },
                          20s));
    ASSERT_TRUE(cups.restart());

    auto second = agent.start(cups);
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 45) == 1; }, 40s)) << second->output();
    ASSERT_TRUE(ThreeMorePolls(service, 15s));
    second->stop();
    const std::string log = second->output();
    EXPECT_EQ(CountPrefixed(log, "CUPS job Kitchen-1 noted earlier is unknown to CUPS ("), 1) << log;
    EXPECT_EQ(CountLines(log, "Printing it once more; it is never printed again for this reason."), 1) << log;
    EXPECT_EQ(CountLines(log, "CUPS job Kitchen-2 completed."), 1) << log;
    EXPECT_EQ(cups.documents("Kitchen").size(), 2u) << log;
    EXPECT_EQ(ConfirmRequestsOf(service, 45), 1);
    EXPECT_TRUE(agent.sandbox.jobRows().empty());
}

} // namespace
} // namespace tulmo::e2e
