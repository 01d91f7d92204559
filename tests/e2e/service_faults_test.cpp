// Faults of the service on the way (poll, invoice download, confirmation): the agent reports each
// one, and once the service behaves again every job is printed and confirmed, none lost and none
// printed twice.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

namespace tulmo::e2e {
namespace {

using fake::Fault;
using fake::FaultType;
using fake::RequestKind;

struct FaultCase {
    const char *name;
    RequestKind kind;
    Fault fault;
    const char *expectedText; // found in the agent's standard error
    int confirmRequests;      // the second one when the first was not taken
    bool errorBox;            // the fault escapes to the error box
};

void PrintTo(const FaultCase &c, std::ostream *out)
{
    *out << c.name;
}

class ServiceFaultE2e : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ServiceFaultE2e, ReportsTheFaultAndPrintsAndConfirmsTheJobExactlyOnceAfterwards)
{
    const FaultCase &c = GetParam();
    constexpr int64_t kId = 950;
    constexpr int64_t kFactor = 951;
    fake::FakeService service(QuickService());
    service.start();
    service.setFault(c.kind, c.fault);
    service.addJob({.id = kId, .finId = 3, .factorId = kFactor});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);

    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, kId) == 1; }, 30s)) << agent->output();
    const size_t polls = RequestsOf(service, RequestKind::Poll).size();
    ASSERT_TRUE(WaitUntil([&] { return RequestsOf(service, RequestKind::Poll).size() >= polls + 3; }, 10s));
    agent->stop();
    const std::string log = agent->output();

    EXPECT_NE(log.find(c.expectedText), std::string::npos) << log;
    EXPECT_EQ(log.find("\nError: ") != std::string::npos, c.errorBox) << log;
    EXPECT_EQ(ConfirmRequestsOf(service, kId), c.confirmRequests) << log;
    EXPECT_EQ(ConfirmationsOf(service, kId), 1);
    EXPECT_EQ(sandbox.printRunsOf(kFactor), 1) << log;
    EXPECT_EQ(sandbox.printCalls().size(), 1u) << log;
    EXPECT_EQ(CountLines(log, "success print 950"), 1) << log;
    EXPECT_TRUE(sandbox.jobRows().empty());
}

Fault StatusFault(int status, std::string body, int count)
{
    return MakeFault(FaultType::Status, count, status, std::move(body));
}

Fault OfType(FaultType type, int count)
{
    return MakeFault(type, count);
}

INSTANTIATE_TEST_SUITE_P(
    Poll, ServiceFaultE2e,
    ::testing::Values(FaultCase{"Status503", RequestKind::Poll, StatusFault(503, "busy", 2),
                                "RespText: busy\nHTTP Error: 503\n", 1, false},
                      FaultCase{"GarbageBody", RequestKind::Poll, OfType(FaultType::Garbage, 2),
                                "\nInvalid JSON response\n", 1, false},
                      FaultCase{"ObjectNotArray", RequestKind::Poll, StatusFault(200, R"({"jobs":[]})", 2),
                                "\nExpected JSON Array but received different structure\n", 1, false},
                      FaultCase{"DroppedConnection", RequestKind::Poll, OfType(FaultType::Drop, 2),
                                "\nNetwork Error: ", 1, false},
                      FaultCase{"TruncatedReply", RequestKind::Poll, OfType(FaultType::Truncate, 2),
                                "\nNetwork Error: ", 1, false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Download, ServiceFaultE2e,
    ::testing::Values(FaultCase{"NotFound", RequestKind::PrintPage, StatusFault(404, "<h1>gone</h1>", 1),
                                "\nPDF download failed. HTTP Status=404, StatusText=Not Found\n", 1, false},
                      FaultCase{"EmptyBody", RequestKind::PrintPage, StatusFault(200, "", 1),
                                "\nPDF download failed: Downloaded file is empty.\n", 1, false},
                      FaultCase{"DroppedConnection", RequestKind::PrintPage, OfType(FaultType::Drop, 1),
                                "\nDownloadAndPrintPDF exception: ", 1, false},
                      // A login page answered 200 in place of the invoice, twice: never printed,
                      // never confirmed, and the invoice itself prints at the next listing.
                      FaultCase{"NotAPdf", RequestKind::PrintPage,
                                StatusFault(200, "<html><form>Sign in</form></html>", 2),
                                "\nPDF download failed: The reply is not a PDF file. It starts with "
                                "\"<html><form>Sign in</form></html>\".\nPrint failed on [Windows Default "
                                "Printer] for job 950; it is tried again at the next listing\n",
                                1, false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// A confirmation the service did not take leaves the row with status 1; the next listing of the
// job (still status 0 at the service) is confirmed again, never printed again.
INSTANTIATE_TEST_SUITE_P(
    Confirmation, ServiceFaultE2e,
    ::testing::Values(FaultCase{"Status500", RequestKind::Confirm, StatusFault(500, R"({"result":1})", 1),
                                "\nGoToPrint\n", 2, false},
                      FaultCase{"Refused", RequestKind::Confirm, StatusFault(200, R"({"result":0})", 1),
                                "\nGoToPrint\n", 2, false},
                      FaultCase{"DroppedConnection", RequestKind::Confirm, OfType(FaultType::Drop, 1),
                                "\nError: ", 2, true}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

// A poll that fails while a job prints is reported then and there, with the error interval: a
// reply that takes no jobs waits for none.
TEST(PollDuringAJobE2e, AnHttpErrorIsLoggedWhileTheJobPrints)
{
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 960, .finId = 1, .factorId = 961});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    // Longer than the 5 s the first switching on gives the timer: the second poll goes out
    // while the job's print is under way.
    sandbox.setPrintToolControl({{"FAKE_PRINT_SLEEP_MS", std::to_string(SlowToolMs(8000))}});
    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForLine("GoToPrint", 20s)) << agent->output();
    service.setFault(RequestKind::Poll, MakeFault(FaultType::Status, -1, 503, "busy"));
    ASSERT_TRUE(agent->waitForLine("success print 960", 30s)) << agent->output();
    agent->stop();
    const std::string output = agent->output();
    const size_t error = output.find("\nHTTP Error: 503\n");
    ASSERT_NE(error, std::string::npos) << output;
    EXPECT_LT(error, output.find("\nsuccess print 960\n")) << output;
    EXPECT_EQ(sandbox.printRunsOf(961), 1);
}

} // namespace
} // namespace tulmo::e2e
