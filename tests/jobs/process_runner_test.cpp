#include "jobs/process_runner.h"
#include "tests/jobs/process_runner_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using tulmo::RunProcessAndWait;
using tulmo::test::RecordingLog;
using tulmo::test::EnvGuard;
using tulmo::test::TempFolder;

using tulmo::test::kNoExitCode;

class ProcessRunnerTest : public tulmo::test::ProcessRunnerFixture {};

// A file that is no program: the system refuses to start it (ERROR_BAD_EXE_FORMAT on Windows,
// EACCES for a file without execute permission elsewhere).
TEST_F(ProcessRunnerTest, ProgramThatCannotStart)
{
    const std::string plain = m_dir.file("plain.exe");
    std::ofstream(plain) << "not a program";
    uint32_t exitCode = 0;
    EXPECT_FALSE(RunProcessAndWait(m_log, plain, {}, 1000, exitCode));
    EXPECT_EQ(exitCode, kNoExitCode);
    EXPECT_EQ(m_log.lines(), (std::vector<std::string>{"Executing process: \"" + plain + "\"",
                                                       "CreateProcess failed. WinError=" +
                                                           std::to_string(tulmo::test::kNotAProgramError)}));
}

TEST_F(ProcessRunnerTest, MissingExecutableStartsNothing)
{
    for (const std::string &path : {m_dir.file("absent.exe"), m_dir.path()}) {
        RecordingLog log;
        uint32_t exitCode = 0;
        EXPECT_FALSE(RunProcessAndWait(log, path, {"-x"}, 1000, exitCode));
        EXPECT_EQ(exitCode, kNoExitCode);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Executable file not found: " + path});
    }
}

// The logged command line quotes what needs it; the program gets each item unchanged.
TEST_F(ProcessRunnerTest, CommandLineFormsAndArgumentsReceived)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string shown; // after the quoted tool path
        std::string received;
    } cases[] = {
        {{}, "", "[]"},
        {{"-silent"}, " -silent", "[\"-silent\"]"},
        {{" -x"}, " \" -x\"", "[\" -x\"]"},
        {{"", "  "}, " \"\" \"  \"", "[\"\",\"  \"]"},
        {{"-print-to", "Kitchen", "-print-settings", "2x,fit"},
         " -print-to \"Kitchen\" -print-settings \"2x,fit\"",
         "[\"-print-to\",\"Kitchen\",\"-print-settings\",\"2x,fit\"]"},
        // A quote in a printer name can't end the item and add options of its own.
        {{"-print-to", "Kit\" -print-to-default \"chen"},
         " -print-to \"Kit\\\" -print-to-default \\\"chen\"",
         "[\"-print-to\",\"Kit\\\" -print-to-default \\\"chen\"]"},
        {{"C:\\dir\\", "$(touch pwned)"},
         " \"C:\\dir\\\\\" \"$(touch pwned)\"",
         "[\"C:\\\\dir\\\\\",\"$(touch pwned)\"]"},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(m_printLog);
        RecordingLog log;
        uint32_t exitCode = 1;
        EXPECT_TRUE(RunProcessAndWait(log, m_tool, c.arguments, 10000, exitCode));
        EXPECT_EQ(exitCode, 0u);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_EQ(log.lines()[0], "Executing process: \"" + m_tool + "\"" + c.shown);
        EXPECT_EQ(tulmo::test::readFileText(m_printLog), c.received + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("tool dir/pwned")));
}

} // namespace
