// The agent ended from outside while the print tool runs: asked by a signal, it finishes and
// records that print, deletes its invoices and releases its lock; killed outright, it takes the
// tool down with it, and the next start prints the ticket exactly once. Asked while a start-up
// box waits for a click, it closes the box and ends.
#include "tests/e2e/agent_harness.h"

#include "tests/support/closed_port.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string.h>

namespace tulmo::e2e {
namespace {

// Long enough to signal the agent while the tool runs.
const uint32_t kToolSleepMs = SlowToolMs(3000);

// Processes running the sandbox's print tool.
int runningTools(const AgentSandbox &sandbox)
{
    const std::filesystem::path tool = std::filesystem::path(sandbox.binDirectory()) / "SumatraPDF.exe";
    int count = 0;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::error_code linkError;
        const auto exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        count += !linkError && exe == tool ? 1 : 0;
    }
    return count;
}

int leftInvoices(const AgentSandbox &sandbox)
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(sandbox.tempDirectory()))
        count += entry.path().filename().string().starts_with("tulmo_print_") ? 1 : 0;
    return count;
}

class StopSignalE2e : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalE2e, ThePrintUnderWayFinishesAndIsRecordedThenTheAgentEndsWithCodeZero)
{
    const int signal = GetParam();
    const std::string name = sigabbrev_np(signal);
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 301, .finId = 1, .factorId = 5301});
    service.addJob({.id = 302, .finId = 1, .factorId = 5302});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    sandbox.addPrinter("P1", 1);
    sandbox.setPrintToolControl({{"FAKE_PRINT_SLEEP_MS", std::to_string(kToolSleepMs)}});

    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return runningTools(sandbox) == 1; }, 30s)) << agent->output();
    ASSERT_EQ(::kill(agent->pid(), signal), 0);
    ASSERT_TRUE(agent->waitForExit(20s)) << agent->output();
    EXPECT_EQ(agent->exitCode(), 0) << agent->output();
    const std::string log = agent->output();
    EXPECT_EQ(CountLines(log, "Stop requested: SIG" + name), 1) << log;

    // The first job printed and was recorded as printed; the second was never taken.
    EXPECT_EQ(sandbox.printRunsOf(5301, "P1"), 1) << log;
    EXPECT_EQ(ConfirmationsOf(service, 301), 1) << log;
    EXPECT_EQ(sandbox.printRunsOf(5302, "P1"), 0) << log;
    EXPECT_EQ(DownloadsOf(service, 5302), 0) << log;
    EXPECT_EQ(runningTools(sandbox), 0);
    EXPECT_EQ(leftInvoices(sandbox), 0) << "waiting invoices are deleted";

    // The lock is free again, and the next start prints only what is left.
    sandbox.clearPrintToolControl();
    auto next = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 302) == 1; }, 30s)) << next->output();
    next->stop();
    EXPECT_EQ(next->output().find("Message: "), std::string::npos) << next->output();
    EXPECT_EQ(sandbox.printRunsOf(5301, "P1"), 1);
    EXPECT_EQ(sandbox.printRunsOf(5302, "P1"), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalE2e, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto &testCase) { return std::string(sigabbrev_np(testCase.param)); });

TEST(StopSignalE2e, SigtermWhileTheStartUpErrorBoxWaitsForAClickEndsTheProgram)
{
    test::ClosedLoopbackPort refused;
    const std::string base = "http://127.0.0.1:" + std::to_string(refused.port());
    AgentSandbox sandbox;
    sandbox.writeConfig(base + "/index.php", base + "/factors/print");

    // The box that says the cloud can't be reached stays open far longer than the test waits.
    auto agent = sandbox.start({{"TULMO_UNATTENDED_ERROR_BOX_MS", "120000"}});
    ASSERT_TRUE(agent->waitForText("Error: ", 20s)) << agent->output();
    ASSERT_EQ(::kill(agent->pid(), SIGTERM), 0);
    ASSERT_TRUE(agent->waitForExit(5s)) << agent->output();
    EXPECT_EQ(agent->exitCode(), 0) << agent->output();
    EXPECT_EQ(CountLines(agent->output(), "Stop requested: SIGTERM"), 1) << agent->output();
}

TEST(KilledAgentE2e, TheToolEndsWithTheAgentAndTheNextStartPrintsExactlyOnce)
{
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 311, .finId = 1, .factorId = 5311});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    sandbox.addPrinter("P1", 1);
    sandbox.addPrinter("P2", 1);
    sandbox.setPrintToolControl({{"FAKE_PRINT_SLEEP_MS", std::to_string(kToolSleepMs)}});

    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return runningTools(sandbox) == 1; }, 30s)) << agent->output();
    agent->kill();
    EXPECT_TRUE(WaitUntil([&] { return runningTools(sandbox) == 0; }, 2s)) << "the tool outlived the agent";
    // Past the time the tool would have taken: nothing was printed behind the agent's back.
    ASSERT_TRUE(WaitUntil([] { return false; }, std::chrono::milliseconds(kToolSleepMs) + 1s) == false);
    EXPECT_EQ(sandbox.printRunsOf(5311, "P1"), 0);
    EXPECT_EQ(ConfirmationsOf(service, 311), 0);

    sandbox.clearPrintToolControl();
    auto next = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 311) == 1; }, 30s)) << next->output();
    const size_t polls = RequestsOf(service, fake::RequestKind::Poll).size();
    ASSERT_TRUE(
        WaitUntil([&] { return RequestsOf(service, fake::RequestKind::Poll).size() >= polls + 3; }, 15s));
    next->stop();
    EXPECT_EQ(sandbox.printRunsOf(5311, "P1"), 1) << next->output();
    EXPECT_EQ(sandbox.printRunsOf(5311, "P2"), 1) << next->output();
    EXPECT_EQ(ConfirmationsOf(service, 311), 1);
}

} // namespace
} // namespace tulmo::e2e
