// The whole road of a job through the real program: token check, poll, intake, invoice download,
// print on the default printer, confirmation, and the job's row gone.
#include "tests/e2e/agent_harness.h"
#include "token/invoice_token.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace tulmo::e2e {
namespace {

using fake::RequestKind;

std::string header(const fake::RecordedRequest &request, const std::string &name)
{
    for (const auto &[key, value] : request.headers)
        if (key == name)
            return value;
    return "<missing>";
}

TEST(HappyPathE2e, EachJobIsPrintedOnceConfirmedAndForgotten)
{
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 345, .finId = 77, .factorId = 501, .dateStamp = "1403/05/20"});
    service.addJob({.id = 346, .finId = 78, .factorId = 502});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);

    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil(
        [&] { return ConfirmationsOf(service, 345) == 1 && ConfirmationsOf(service, 346) == 1; }, 30s))
        << agent->output();
    // Listings after the confirmations must not bring anything back to paper.
    const size_t pollsThen = RequestsOf(service, RequestKind::Poll).size();
    ASSERT_TRUE(
        WaitUntil([&] { return RequestsOf(service, RequestKind::Poll).size() >= pollsThen + 3; }, 10s))
        << agent->output();
    agent->stop();
    const std::string log = agent->output();

    // The order of the conversation: one token check, the first poll, then per job its download
    // and its confirmation, and only polls after that. The poll timer runs on while a reply is
    // handled, so later polls may fall between them (a slow machine sends some): they are set
    // aside for the order.
    const auto requests = service.requests();
    std::vector<std::string> kinds;
    std::vector<size_t> order; // indexes of the requests that are not later polls
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].kind != "poll" || i == 1) {
            kinds.push_back(requests[i].kind);
            order.push_back(i);
        }
    }
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[1].kind, "poll");
    EXPECT_EQ(kinds, (std::vector<std::string>{"chkAuth", "poll", "printPage", "confirm", "printPage", "confirm"}));
    ASSERT_EQ(order.size(), 6u);
    const auto &download = requests[order[2]];
    const auto &firstConfirm = requests[order[3]];
    const auto &secondConfirm = requests[order[5]];

    // Exact bytes of the service requests.
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/index.php");
    EXPECT_EQ(requests[0].body, std::string("cmd=chkAuth&") + kClientFields);
    EXPECT_EQ(requests[1].body, kClientFields);
    EXPECT_EQ(firstConfirm.body, std::string("cmd=setSuccessPrint&") + kClientFields + "&jobId=id345");
    EXPECT_EQ(secondConfirm.body, std::string("cmd=setSuccessPrint&") + kClientFields + "&jobId=id346");
    for (const auto *request : {&requests[0], &requests[1], &firstConfirm}) {
        EXPECT_EQ(header(*request, "Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(header(*request, "Accept"), "application/json");
        EXPECT_EQ(header(*request, "X-Agent-Token"), "test-client-token");
    }

    // The download names the invoice: customer, constant 1, factorId, finId, report id.
    const std::regex printTarget("/factors/print\\?token=([0-9A-F]+)&typ=1");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(download.target, match, printTarget)) << download.target;
    EXPECT_EQ(ReadInvoiceToken(match[1], "kotulkotul"), "12_1_501_77_9");
    EXPECT_EQ(download.method, "GET");
    EXPECT_EQ(DownloadsOf(service, 501), 1);
    EXPECT_EQ(DownloadsOf(service, 502), 1);

    // With no routed printer: one copy on the default printer, the PDF from the agent's TMPDIR.
    const auto calls = sandbox.printCalls();
    ASSERT_EQ(calls.size(), 2u);
    const std::regex pdfName("tulmo_print_[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.pdf");
    for (const auto &call : calls) {
        ASSERT_EQ(call.arguments.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(call.arguments.begin(), call.arguments.begin() + 5),
                  (std::vector<std::string>{"-print-to-default", "-print-settings", "1x,fit", "-silent",
                                            "-exit-when-done"}));
        const std::filesystem::path pdf(call.arguments[5]);
        EXPECT_EQ(pdf.parent_path(), std::filesystem::path(sandbox.tempDirectory())) << call.arguments[5];
        EXPECT_TRUE(std::regex_match(pdf.filename().string(), pdfName)) << call.arguments[5];
    }
    EXPECT_NE(calls[0].arguments[5], calls[1].arguments[5]);
    EXPECT_EQ(sandbox.printRunsOf(501), 1);
    EXPECT_EQ(sandbox.printRunsOf(502), 1);

    EXPECT_EQ(CountLines(log, "success print 345"), 1) << log;
    EXPECT_EQ(CountLines(log, "success print 346"), 1) << log;
    EXPECT_EQ(CountLines(log, "Printer: [Windows Default Printer]"), 2) << log;
    EXPECT_EQ(log.find("DownloadAndPrintPDF> "), std::string::npos)
        << "no routed printer, no per-printer result";
    EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
    EXPECT_TRUE(sandbox.jobRows().empty());
}

} // namespace
} // namespace tulmo::e2e
