// Windows prints only with the print tool beside the program. Without it the real program tries
// the waiting ticket at every listing; its support log says once that the tool is missing (the
// line the panel's red row stands for), not once per try; the tool put back, the ticket prints
// and the support log says the tool is back, without a restart.
#include "tests/e2e/agent_harness.h"
#include "tests/support/file_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tulmo::e2e {
namespace {

namespace fs = std::filesystem;

using test::Occurrences;

std::string ReadSupportLog(const fs::path &path)
{
    return test::ReadText(path.string());
}

TEST(PrintToolMissingE2e, TheSupportLogSaysItOnceAndThePutBackToolPrintsTheWaitingTicket)
{
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 91, .finId = 1, .factorId = 9101});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    const fs::path tool = fs::path(sandbox.binDirectory()) / "SumatraPDF.exe";
    const fs::path aside = fs::path(sandbox.root()) / "SumatraPDF.exe.aside";
    fs::rename(tool, aside);
    const fs::path supportLog = fs::path(sandbox.binDirectory()) / "TulmoSupport.log";

    auto agent = sandbox.start();
    // Tried at three listings at least, each failing for want of the tool (the window's log says
    // it every time, as it always did).
    ASSERT_TRUE(
        WaitUntil([&] { return CountPrefixed(agent->output(), "SumatraPDF.exe not found: ") >= 3; }, 30s))
        << agent->output();
    std::string log = ReadSupportLog(supportLog);
    EXPECT_EQ(Occurrences(log, " Status: print tool missing (SumatraPDF.exe not found: "), 1) << log;
    EXPECT_EQ(Occurrences(log, "SumatraPDF.exe not found: "), 1) << log;
    EXPECT_GE(Occurrences(log, "\nDownloadAndPrintPDF\n") + Occurrences(log, " DownloadAndPrintPDF\n"), 3)
        << log;
    // The path it names is the program's own folder.
    const size_t named = log.find("SumatraPDF.exe not found: ");
    ASSERT_NE(named, std::string::npos);
    const std::string path = log.substr(named + 26, log.find(')', named) - named - 26);
    EXPECT_TRUE(path.ends_with("\\bin\\SumatraPDF.exe")) << path;
    EXPECT_EQ(DownloadsOf(service, 9101), 0) << "nothing is downloaded without the tool";

    fs::rename(aside, tool);
    ASSERT_TRUE(WaitUntil([&] { return ConfirmationsOf(service, 91) == 1; }, 30s)) << agent->output();
    ASSERT_TRUE(WaitUntil(
        [&] { return Occurrences(ReadSupportLog(supportLog), " Status: print tool found again: ") == 1; },
        10s))
        << ReadSupportLog(supportLog);
    agent->stop();
    log = ReadSupportLog(supportLog);
    EXPECT_EQ(Occurrences(log, "SumatraPDF.exe not found: "), 1) << log;
    EXPECT_EQ(sandbox.printRunsOf(9101), 1) << agent->output();
}

} // namespace
} // namespace tulmo::e2e
