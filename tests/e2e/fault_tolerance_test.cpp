// The agent keeps working through faults of a real shop, through the real program: a huge reply
// with the log on, and invoices left behind by a killed copy.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tulmo::e2e {
namespace {

namespace fs = std::filesystem;

TEST(FaultToleranceE2e, AOneMegabyteReplyWithTheLogOnLeavesPollingGoing)
{
    fake::FakeService service(QuickService());
    service.start();
    service.setFault(fake::RequestKind::Poll, MakeFault(fake::FaultType::Status, 1, 200,
                                                        R"([")" + std::string(1 << 20, 'x') + R"("])"));
    service.addJob({.id = 81, .finId = 1, .factorId = 8081});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    auto agent = sandbox.start();
    // The poll after the huge one carries the job; it prints and is confirmed.
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 81) == 1; }, 20s)) << agent->output().size();
    agent->stop();
    const std::string log = agent->output();
    // The huge line is shown clipped, with how much was left out.
    EXPECT_NE(log.find("characters left out]"), std::string::npos);
    EXPECT_LT(log.size(), size_t{200000});
}

TEST(FaultToleranceE2e, InvoicesOfAKilledCopyAreGoneAfterTheNextStart)
{
    fake::FakeService service(QuickService());
    service.start();
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    // The print tool takes its time, so the copy is killed with its invoice on disk.
    sandbox.setPrintToolControl({{"FAKE_PRINT_SLEEP_MS", std::to_string(SlowToolMs(5000))}});
    service.addJob({.id = 82, .finId = 1, .factorId = 8082});
    const fs::path temp = sandbox.tempDirectory();
    const fs::path foreign = temp / "someone_elses.pdf";
    std::ofstream(foreign) << "%PDF-1.4";

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForText("Executing process: ", 20s)) << agent->output();
    agent->kill();
    const auto invoices = [&] {
        int count = 0;
        for (const auto &entry : fs::directory_iterator(temp))
            count += entry.path().filename().string().starts_with("tulmo_print_") ? 1 : 0;
        return count;
    };
    ASSERT_EQ(invoices(), 1);

    sandbox.clearPrintToolControl();
    service.clearJobs();
    auto restarted = sandbox.start();
    ASSERT_TRUE(restarted->waitForText("RespText: ", 20s)) << restarted->output();
    EXPECT_EQ(invoices(), 0);
    EXPECT_TRUE(fs::exists(foreign));
    restarted->stop();
}

} // namespace
} // namespace tulmo::e2e
