/*
 * Runs /bin/sh through RunProcessAndWait and checks what it returns, the exit code it reports and
 * the exact lines it logs. One test covers a normal exit, an error exit and a crash by signal,
 * where the crash code is 0xC0000000 with the signal number in its low bits. The other test lets a
 * sleeping program outlive a one-second limit, then waits until its process is gone.
 */
#include "jobs/process_runner.h"
#include "tests/jobs/process_runner_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <signal.h>

namespace {

using tulmo::RunProcessAndWait;
using tulmo::test::RecordingLog;
using tulmo::test::EnvGuard;
using tulmo::test::TempFolder;

using tulmo::test::kNoExitCode;

class ProcessRunnerPosixTest : public tulmo::test::ProcessRunnerFixture {};

TEST_F(ProcessRunnerPosixTest, ExitOutcomes)
{
    struct Case {
        const char *script;
        bool result;
        uint32_t exitCode;
        std::string lastLine;
    } cases[] = {
        {"exit 0", true, 0, "Process finished successfully. ExitCode=0"},
        {"exit 1", false, 1, "Process finished with error. ExitCode=1"},
        // A crash: the signal code is shown unsigned, never negative.
        {"kill -SEGV $$", false, 0xC0000000u | SIGSEGV, "Process finished with error. ExitCode=3221225483"},
    };
    for (const Case &c : cases) {
        // A fresh log per case, so its lines hold one run only.
        RecordingLog log;
        uint32_t exitCode = 0;
        // The script goes to the shell as the item after -c, so the logged command line shows it
        // quoted there.
        EXPECT_EQ(RunProcessAndWait(log, "/bin/sh", {"-c", c.script}, 10000, exitCode), c.result) << c.script;
        EXPECT_EQ(exitCode, c.exitCode) << c.script;
        EXPECT_EQ(log.lines(),
                  (std::vector<std::string>{
                      "Executing process: \"/bin/sh\" -c \"" + std::string(c.script) + "\"", c.lastLine}));
    }
}

TEST_F(ProcessRunnerPosixTest, TimeOutKillsTheProgram)
{
    const std::string pidFile = m_dir.file("pid");
    uint32_t exitCode = 0;
    // Inside the script $0 is pidFile, the item after it; exec makes sleep take over the shell's
    // pid, so the file names the very program the time-out must kill.
    EXPECT_FALSE(RunProcessAndWait(m_log, "/bin/sh", {"-c", "echo $$ > \"$0\"; exec sleep 30", pidFile}, 1000,
                                   exitCode));
    // No exit code is reported for a run cut off by the limit.
    EXPECT_EQ(exitCode, kNoExitCode);
    const std::vector<std::string> lines = m_log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Process timed out after 1000 ms.");
    EXPECT_EQ(lines[2], "Timed-out process was terminated.");

    const pid_t pid = std::stoi(tulmo::test::readFileText(pidFile));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (kill(pid, 0) == 0) { // a zombie would also answer: it must be killed and reaped
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed-out program still there";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace
