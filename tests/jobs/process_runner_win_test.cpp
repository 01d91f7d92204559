/*
 * Runs the fake print tool m_tool on Windows, steering it through environment variables set with
 * m_env, and checks RunProcessAndWait's result, reported exit code and logged lines. The crash
 * case passes -1073741819, whose 32-bit pattern is 0xC0000005: adding 2^32 gives 3221225477, the
 * unsigned number the log must show. The time-out test proves the program has ended by managing to
 * delete its file.
 */
#include "jobs/process_runner.h"
#include "tests/jobs/process_runner_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using tulmo::RunProcessAndWait;
using tulmo::test::RecordingLog;
using tulmo::test::EnvGuard;
using tulmo::test::TempFolder;

using tulmo::test::kNoExitCode;

class ProcessRunnerWinTest : public tulmo::test::ProcessRunnerFixture {};

TEST_F(ProcessRunnerWinTest, ExitOutcomes)
{
    struct Case {
        const char *exit;
        bool result;
        uint32_t exitCode;
        std::string lastLine;
    } cases[] = {
        {"0", true, 0, "Process finished successfully. ExitCode=0"},
        {"1", false, 1, "Process finished with error. ExitCode=1"},
        // A crash status (C0000005 hex) is shown unsigned, never negative.
        {"-1073741819", false, 0xC0000005u, "Process finished with error. ExitCode=3221225477"},
    };
    for (const Case &c : cases) {
        RecordingLog log;
        // Overwrites the exit value the tool is told to use, so each case sets its own before
        // running.
        m_env.set("FAKE_PRINT_EXIT", c.exit);
        uint32_t exitCode = 0;
        EXPECT_EQ(RunProcessAndWait(log, m_tool, {"-silent"}, 10000, exitCode), c.result) << c.exit;
        EXPECT_EQ(exitCode, c.exitCode) << c.exit;
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{"Executing process: \"" + m_tool + "\" -silent", c.lastLine}));
    }
}

TEST_F(ProcessRunnerWinTest, TimeOutEndsTheProgram)
{
    // Thirty seconds of sleep, far past the 1000 ms limit, so the run can only end through the
    // time-out.
    m_env.set("FAKE_PRINT_SLEEP_MS", "30000");
    uint32_t exitCode = 0;
    EXPECT_FALSE(RunProcessAndWait(m_log, m_tool, {"-silent"}, 1000, exitCode));
    EXPECT_EQ(exitCode, kNoExitCode);
    const std::vector<std::string> lines = m_log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Process timed out after 1000 ms.");
    EXPECT_EQ(lines[2], "Timed-out process was terminated.");

    // A running program's file can't be deleted: once it can, the program has gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code error;
    // With an error_code, a failed removal returns false instead of throwing, so the loop retries
    // every 20 ms until the deadline.
    while (!std::filesystem::remove(m_tool, error)) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed-out program still there";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(std::filesystem::exists(m_printLog)); // it never got to its work
}

} // namespace
