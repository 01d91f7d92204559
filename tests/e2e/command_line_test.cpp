// The agent takes no command-line options: Qt's own options given to it do nothing.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

namespace tulmo::e2e {
namespace {

TEST(CommandLineE2e, QtOptionsHaveNoEffect)
{
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 71, .factorId = 710});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);

    // Were Qt to read them, the first would end the program at once (no such platform plugin)
    // and the others would turn the window left to right and restyle it.
    auto agent =
        sandbox.start({}, {"-platform", "no-such-platform", "-reverse", "-stylesheet", "/nonexistent.qss"});
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 71) == 1 || !agent->running(); }, 30s))
        << agent->output();
    ASSERT_EQ(ConfirmationsOf(service, 71), 1) << agent->output();
    EXPECT_EQ(sandbox.printRunsOf(710), 1);
    EXPECT_TRUE(agent->running()) << agent->output();
    EXPECT_EQ(agent->output().find("no-such-platform"), std::string::npos) << agent->output();
    EXPECT_EQ(agent->output().find("stylesheet"), std::string::npos) << agent->output();
    agent->stop();
}

} // namespace
} // namespace tulmo::e2e
