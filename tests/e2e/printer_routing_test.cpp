// Routed printers: a job counts as printed only when every routed printer printed it; until then
// it stays in the store with status 0, and the printers that have not printed it yet are tried
// again at each listing, across a restart, while the others never repeat it.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

namespace tulmo::e2e {
namespace {

using fake::RequestKind;

TEST(PrinterRoutingE2e, JobWaitsWhileARoutedPrinterFailsAndIsPrintedOnceWhenItRecovers)
{
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 700, .finId = 5, .factorId = 800, .dateStamp = "1403/02/02"});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    sandbox.addPrinter("Kitchen", 2);
    sandbox.addPrinter("Bar", 1);
    sandbox.setPrintToolControl({{"FAKE_PRINT_FAIL_PRINTERS", "Kitchen"}});

    auto agent = sandbox.start();
    // Two rounds: the failing printer each time, the good one only in the first.
    ASSERT_TRUE(WaitUntil(
        [&] { return CountLines(agent->output(), "Already printed on Bar for job 700") >= 1; }, 30s))
        << agent->output();
    agent->kill();
    const std::string firstLog = agent->output();
    EXPECT_EQ(CountLines(firstLog, "DownloadAndPrintPDF> -1"), 1) << firstLog;
    EXPECT_GE(CountLines(firstLog, "DownloadAndPrintPDF> 0"), 1) << firstLog;
    EXPECT_GE(CountLines(firstLog, "Print command failed. ExitCode=1"), 2) << firstLog;
    EXPECT_EQ(ConfirmRequestsOf(service, 700), 0) << "confirmed although Kitchen never printed";
    EXPECT_EQ(firstLog.find("success print"), std::string::npos);
    const auto rows = sandbox.jobRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, 700);
    EXPECT_EQ(rows[0].jStatus, 0);
    EXPECT_EQ(rows[0].factorId, 800);
    EXPECT_EQ(rows[0].dateStamp, "1403/02/02");

    // Each routed printer gets its own command line with its own copies.
    const auto calls = sandbox.printCalls();
    ASSERT_GE(calls.size(), 3u);
    ASSERT_EQ(calls[0].arguments.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(calls[0].arguments.begin(), calls[0].arguments.begin() + 6),
              (std::vector<std::string>{"-print-to", "Kitchen", "-print-settings", "2x,fit", "-silent",
                                        "-exit-when-done"}));
    ASSERT_EQ(calls[1].arguments.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(calls[1].arguments.begin(), calls[1].arguments.begin() + 6),
              (std::vector<std::string>{"-print-to", "Bar", "-print-settings", "1x,fit", "-silent",
                                        "-exit-when-done"}));
    // Both printers of a round print the same invoice, each from a download of its own.
    EXPECT_NE(calls[0].arguments[6], calls[1].arguments[6]);

    // The printer is fixed; after a restart the stored job is printed on it alone and confirmed once.
    sandbox.clearPrintToolControl();
    const int barRunsBefore = sandbox.printRunsOf(800, "Bar");
    const int kitchenRunsBefore = sandbox.printRunsOf(800, "Kitchen");
    auto restarted = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 700) == 1; }, 30s)) << restarted->output();
    // Replies that left the service before it took the confirmation still list the job; none of
    // them may print it again.
    const size_t polls = RequestsOf(service, RequestKind::Poll).size();
    ASSERT_TRUE(WaitUntil([&] { return RequestsOf(service, RequestKind::Poll).size() >= polls + 3; }, 15s));
    restarted->stop();
    const std::string log = restarted->output();

    EXPECT_EQ(CountPrefixed(log, "Executing process: "), 1) << log;
    EXPECT_EQ(CountLines(log, "Printer: Kitchen"), 1) << log;
    EXPECT_EQ(CountLines(log, "Printer: Bar"), 0) << log;
    EXPECT_EQ(CountLines(log, "DownloadAndPrintPDF> -1"), 1) << log;
    EXPECT_EQ(CountLines(log, "DownloadAndPrintPDF> 0"), 0) << log;
    EXPECT_EQ(CountLines(log, "success print 700"), 1) << log;
    EXPECT_EQ(sandbox.printRunsOf(800, "Kitchen"), kitchenRunsBefore + 1);
    EXPECT_EQ(sandbox.printRunsOf(800, "Bar"), barRunsBefore);
    EXPECT_EQ(barRunsBefore, 1);
    EXPECT_EQ(ConfirmRequestsOf(service, 700), 1);
    EXPECT_TRUE(sandbox.jobRows().empty());
}

} // namespace
} // namespace tulmo::e2e
