// Start-up against a service that is down or refuses the token: the agent says so and never
// starts polling.
#include "tests/e2e/agent_harness.h"

#include "tests/support/closed_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tulmo::e2e {
namespace {

using fake::RequestKind;

using RefusedPort = test::ClosedLoopbackPort;

TEST(StartupE2e, ServiceDownAtStartShowsTheErrorOnceAndTheAgentStartsWhenTheServiceComesUp)
{
    RefusedPort refused;
    const std::string base = "http://127.0.0.1:" + std::to_string(refused.port());
    AgentSandbox sandbox;
    sandbox.writeConfig(base + "/index.php", base + "/factors/print");

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForText("Error: ", 20s)) << agent->output();
    std::string errorLine, clientLine, logLine;
    const std::vector<std::string> lines = SplitLines(agent->output());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with("Error: ") && errorLine.empty()) {
            errorLine = lines[i];
            clientLine = i + 1 < lines.size() ? lines[i + 1] : "";
        }
        if (lines[i].starts_with("Token check failed: "))
            logLine = lines[i];
    }
    // The box says it in Persian first, then in libcurl's own words; so does the log, with the
    // port it tried.
    EXPECT_TRUE(errorLine.starts_with(
        "Error: سرور پاسخ نمی‌دهد: اتصال به سرور برقرار نشد؛ "))
        << errorLine;
    EXPECT_TRUE(clientLine.starts_with("Failed to connect to 127.0.0.1 port ")) << agent->output();
    EXPECT_NE(logLine.find("Failed to connect to 127.0.0.1 port " + std::to_string(refused.port())),
              std::string::npos)
        << agent->output();

    // The router comes up a few seconds after the computer: with nobody at the screen, the
    // agent's own retries find the service, switch it on, and the night's first job prints.
    ASSERT_TRUE(WaitUntil([] { return false; }, Scaled(3s)) == false);
    refused.release();
    fake::FakeService service(QuickService());
    service.addJob({.id = 55, .finId = 1, .factorId = 5055});
    service.start(refused.port());
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 55) == 1; }, 40s)) << agent->output();
    agent->stop();
    int errors = 0;
    for (const std::string &line : SplitLines(agent->output()))
        errors += line.starts_with("Error: ") ? 1 : 0;
    EXPECT_EQ(errors, 1) << agent->output();
    EXPECT_EQ(sandbox.printRunsOf(5055), 1);
}

TEST(StartupE2e, ARetryRefusedWhileTheStartUpErrorBoxIsOpenEndsTheProgram)
{
    RefusedPort refused;
    const std::string base = "http://127.0.0.1:" + std::to_string(refused.port());
    AgentSandbox sandbox;
    sandbox.writeConfig(base + "/index.php", base + "/factors/print");

    // Nobody closes the box for 20 s; the agent's retry after 5 s (or its scaled time) meets a
    // refusal meanwhile.
    auto agent = sandbox.start({{"TULMO_UNATTENDED_ERROR_BOX_MS", "20000"}});
    ASSERT_TRUE(agent->waitForText("Error: ", 20s)) << agent->output();
    refused.release();
    fake::FakeService service(QuickService());
    service.setChkAuthReply(R"({"result":0,"normalInterval":300,"errorInterval":300})");
    service.start(refused.port());
    ASSERT_TRUE(agent->waitForExit(40s)) << agent->output();
    EXPECT_EQ(agent->exitCode(), 0);
    EXPECT_EQ(CountLines(agent->output(), "Message: نتیجه استعلام توکن نامعتبر می باشد"), 1)
        << agent->output();
    for (const auto &request : service.requests())
        EXPECT_EQ(request.kind, "chkAuth");
}

// A cloud that answers 503 while it restarts at opening time: the agent asks again at growing
// intervals, as after a lost connection, instead of ending, and prints once the service is back.
TEST(StartupE2e, ServiceUnavailableAtTheTokenCheckIsAskedAgainAtGrowingIntervals)
{
    fake::FakeService service(QuickService());
    service.start();
    service.setFault(RequestKind::ChkAuth, MakeFault(fake::FaultType::Status, 2, 503, "Service Unavailable"));
    service.addJob({.id = 56, .finId = 1, .factorId = 5056});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);

    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 56) == 1; }, 60s)) << agent->output();
    EXPECT_TRUE(agent->running());
    agent->stop();

    // Asked after 5 s, then after 10 s, as after a network failure (the timer may fire a little
    // early, and the times are the service's, so the agent's start plays no part).
    const auto asked = RequestsOf(service, RequestKind::ChkAuth);
    ASSERT_EQ(asked.size(), 3u);
    const auto firstWait = asked[1].received - asked[0].received;
    const auto secondWait = asked[2].received - asked[1].received;
    EXPECT_GE(firstWait, Scaled(4500ms));
    EXPECT_GE(secondWait, Scaled(9000ms));
    // At start-up and at the first retry; the second retry is answered.
    EXPECT_EQ(CountPrefixed(agent->output(), "Token check failed: "), 2) << agent->output();
    for (const uint32_t ms : {5000u, 10000u})
        EXPECT_NE(agent->output().find("(HTTP status 503); trying again in " +
                                       std::to_string(platform::ScaledMs(ms)) + " ms\n"),
                  std::string::npos)
            << agent->output();
    int errors = 0;
    for (const std::string &line : SplitLines(agent->output()))
        errors += line.starts_with(
                      "Error: سرور پاسخ نمی‌دهد: سرور فعلاً پاسخگو نیست؛")
                      ? 1
                      : 0;
    EXPECT_EQ(errors, 1) << agent->output();
    EXPECT_EQ(agent->output().find("Message: نتیجه استعلام توکن نامعتبر می باشد"), std::string::npos)
        << agent->output();
    EXPECT_EQ(sandbox.printRunsOf(5056), 1);
}

TEST(StartupE2e, SecondCopyShowsItsMessageAndEndsWithCodeZero)
{
    fake::FakeService service(QuickService());
    service.start();
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    auto first = sandbox.start();
    ASSERT_TRUE(first->waitForText("RespText: ", 20s)) << first->output();

    auto second = sandbox.start();
    ASSERT_TRUE(second->waitForExit(20s)) << second->output();
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(SplitLines(second->output()).back(), "Message: سرویس Tulmo پیش از این اجرا شده است")
        << second->output();
    EXPECT_EQ(second->output().find("RespText: "), std::string::npos);
    EXPECT_TRUE(first->running());

    // A copy killed outright leaves no lock behind: the next one starts.
    first->kill();
    auto third = sandbox.start();
    EXPECT_TRUE(third->waitForText("RespText: ", 20s)) << third->output();
    third->stop();
}

TEST(StartupE2e, RefusedTokenEndsTheProgramWithoutPolling)
{
    fake::FakeService service(QuickService());
    service.start();
    service.setChkAuthReply(R"({"result":0,"normalInterval":300,"errorInterval":300})");
    service.addJob({.id = 1, .factorId = 2});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForExit(20s)) << agent->output();
    EXPECT_EQ(agent->output().find("Question: "), std::string::npos) << agent->output();
    EXPECT_EQ(CountLines(agent->output(), "Message: نتیجه استعلام توکن نامعتبر می باشد"), 1)
        << agent->output();
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, "chkAuth");
    EXPECT_TRUE(sandbox.printCalls().empty());
    EXPECT_TRUE(sandbox.jobRows().empty());
}

TEST(StartupE2e, MissingDatabaseEndsTheProgramWithoutTakingJobs)
{
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 1, .factorId = 2});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    std::filesystem::remove(sandbox.databasePath());

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForExit(20s)) << agent->output();
    EXPECT_NE(agent->output().find("Message: خطا در اتصال به بانک اطلاعاتی"), std::string::npos)
        << agent->output();
    EXPECT_EQ(agent->output().find("Question: "), std::string::npos) << agent->output();
    EXPECT_EQ(DownloadsOf(service, 2), 0);
    EXPECT_TRUE(sandbox.printCalls().empty());
    EXPECT_FALSE(std::filesystem::exists(sandbox.databasePath())) << "the agent must not create its database";
}

} // namespace
} // namespace tulmo::e2e
