// The machine-wide config.ini of a Linux machine image (the sandbox's own folder stands for
// /etc/tulmo-printer-service).
#include "tests/e2e/agent_harness.h"

#include "tests/support/file_text.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tulmo::e2e {
namespace {

namespace fs = std::filesystem;
using fake::RequestKind;

// Windows reads config.ini through its own INI functions, which take a file without a UTF-16
// byte-order mark as the ANSI code page: there the digits come from the first-run window, which
// writes ASCII ones.
TEST(FirstRunE2e, PersianAndArabicIndicDigitsInConfigReachTheServiceAsAsciiDigits)
{
    fake::FakeService service(QuickService());
    service.start();
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    test::WriteText(
        sandbox.runDirectory() + "/config.ini",
        sandbox.configWithClientLines("TulmoId=۱۲\nPcNumber=١\nReportId=۹\nClientToken=test-client-token\n"));

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForText("RespText: ", 20s)) << agent->output();
    agent->stop();
    const auto asked = RequestsOf(service, RequestKind::ChkAuth);
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked[0].body.find(kClientFields), std::string::npos) << asked[0].body;
    EXPECT_EQ(agent->output().find("Message: "), std::string::npos) << agent->output();
}

// An IT helper prepares /etc/tulmo-printer-service/config.ini once in the machine image; each user's
// first start takes a copy, and their own file wins from then on.
TEST(FirstRunE2e, TheMachineImagesConfigIsCopiedAtTheFirstStartAndTheUsersOwnWinsAfter)
{
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 61, .finId = 1, .factorId = 6061});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    const std::string runConfig = sandbox.runDirectory() + "/config.ini";
    const std::string prepared = test::ReadText(runConfig);
    fs::create_directories(sandbox.systemConfigDirectory());
    test::WriteText(sandbox.systemConfigDirectory() + "/config.ini", prepared);
    fs::remove(runConfig);

    auto agent = sandbox.start();
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 61) == 1; }, 30s)) << agent->output();
    agent->stop();
    EXPECT_EQ(test::ReadText(runConfig), prepared);
    EXPECT_EQ(agent->output().find("Message: "), std::string::npos) << agent->output();

    // A newer image's file is not taken over the user's own.
    test::WriteText(sandbox.systemConfigDirectory() + "/config.ini",
                    sandbox.configWithClientLines("TulmoId=99\nPcNumber=9\nClientToken=newer-image-token\n"));
    const size_t asked = RequestsOf(service, RequestKind::ChkAuth).size();
    auto again = sandbox.start();
    ASSERT_TRUE(again->waitForText("RespText: ", 20s)) << again->output();
    again->stop();
    const auto checks = RequestsOf(service, RequestKind::ChkAuth);
    ASSERT_GT(checks.size(), asked);
    EXPECT_NE(checks[asked].body.find(kClientFields), std::string::npos) << checks[asked].body;
    EXPECT_EQ(test::ReadText(runConfig), prepared);
}

TEST(FirstRunE2e, AMachineImageWithThePlaceholderTokenStillOffersTheSetup)
{
    fake::FakeService service(QuickService());
    service.start();
    AgentSandbox sandbox;
    sandbox.writeConfig(service, WithToken("FBP_WMQW_Ocroce_GDRPV_JYGX"));
    fs::create_directories(sandbox.systemConfigDirectory());
    fs::rename(sandbox.runDirectory() + "/config.ini", sandbox.systemConfigDirectory() + "/config.ini");

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForExit(20s)) << agent->output();
    EXPECT_NE(
        agent->output().find("Message: توکن کلاینت هنوز مقدار پیش‌فرض است."),
        std::string::npos)
        << agent->output();
    EXPECT_EQ(CountLines(agent->output(), fs::canonical(sandbox.runDirectory()).string() + "/config.ini"), 1)
        << agent->output();
    EXPECT_TRUE(service.requests().empty());
}
} // namespace
} // namespace tulmo::e2e
