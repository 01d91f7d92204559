// A shop's first start: Persian digits in config.ini, and the setup offered instead of a token
// the cloud can only refuse (nobody at the screen here: the agent says where config.ini is and
// ends).
#include "tests/e2e/agent_harness.h"

#include "tests/support/file_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace tulmo::e2e {
namespace {

namespace fs = std::filesystem;
using fake::RequestKind;

const std::string kSetupOffered =
    "Message: توکن کلاینت هنوز مقدار پیش‌فرض است.";

// config.ini as the sandbox writes it, with the client's lines replaced by clientLines.

TEST(FirstRunE2e, ThePlaceholderTokenOffersTheSetupAndAsksTheCloudNothing)
{
    fake::FakeService service(QuickService());
    service.start();
    AgentSandbox sandbox;
    sandbox.writeConfig(service, WithToken("FBP_WMQW_Ocroce_GDRPV_JYGX"));

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForExit(20s)) << agent->output();
    EXPECT_EQ(agent->exitCode(), 0);
    EXPECT_NE(agent->output().find(kSetupOffered), std::string::npos) << agent->output();
    // Where the file is, on a line of its own.
    int pathLines = 0;
    for (const std::string &line : SplitLines(agent->output()))
        pathLines += line.ends_with("config.ini") && line.find("run") != std::string::npos ? 1 : 0;
    EXPECT_EQ(pathLines, 1) << agent->output();
    EXPECT_TRUE(service.requests().empty());
}

TEST(FirstRunE2e, ARefusedTokenStillEndsAfterItsMessageWithNobodyAtTheScreen)
{
    fake::FakeService service(QuickService());
    service.start();
    AgentSandbox sandbox;
    sandbox.writeConfig(service, WithToken("someone-elses-token"));

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForExit(20s)) << agent->output();
    const std::vector<std::string> lines = SplitLines(agent->output());
    const auto refused = std::find(lines.begin(), lines.end(), "Message: نتیجه استعلام توکن نامعتبر می باشد");
    ASSERT_NE(refused, lines.end()) << agent->output();
    ASSERT_NE(refused + 1, lines.end());
    EXPECT_TRUE((refused + 1)->starts_with("Message: سرور Tulmo این توکن را نپذیرفت.")) << agent->output();
    EXPECT_EQ(RequestsOf(service, RequestKind::Poll).size(), 0u);
}

} // namespace
} // namespace tulmo::e2e
