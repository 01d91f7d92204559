// TULMO_HEARTBEAT_MS, the benchmarks' view of the main thread: a pulse of "heartbeat <ms>" lines on
// standard error when set to a positive number, nothing otherwise.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace tulmo::e2e {
namespace {

std::vector<long long> HeartbeatsIn(const std::string &output)
{
    std::vector<long long> beats;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("heartbeat ", 0) == 0)
            beats.push_back(std::stoll(line.substr(10)));
    return beats;
}

TEST(HeartbeatE2e, PulsesOnlyWhenAskedFor)
{
    const struct {
        const char *value;
        bool pulses;
    } cases[] = {{"20", true}, {"0", false}, {"-5", false}, {"often", false}};
    fake::FakeService service(QuickService());
    service.start();
    for (const auto &c : cases) {
        AgentSandbox sandbox;
        sandbox.writeConfig(service);
        auto agent = sandbox.start({{"TULMO_HEARTBEAT_MS", c.value}});
        // By the first poll's reply the main thread has run its loop for a while.
        ASSERT_TRUE(agent->waitForText("RespText:", 20s)) << c.value << agent->output();
        if (c.pulses) {
            ASSERT_TRUE(WaitUntil([&] { return HeartbeatsIn(agent->output()).size() >= 3; }, 20s)) << c.value;
        }
        agent->stop();
        const std::vector<long long> beats = HeartbeatsIn(agent->output());
        EXPECT_EQ(!beats.empty(), c.pulses) << c.value;
        for (size_t i = 1; i < beats.size(); ++i)
            EXPECT_GE(beats[i], beats[i - 1]) << c.value;
    }
}

} // namespace
} // namespace tulmo::e2e
