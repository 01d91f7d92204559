// The fake print tool installed in a scratch folder, its record file, and an environment with
// none of its fault switches set: what every process-runner test starts from.
#pragma once

#include "tests/jobs/print_tool_support.h"
#include "tests/support/recording_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tulmo::test {

// The exit code of a program that never ran.
constexpr uint32_t kNoExitCode = 4294967295u;

// The error a start of a plain file as a program reports.
#ifdef _WIN32
constexpr int kNotAProgramError = 193; // ERROR_BAD_EXE_FORMAT
#else
constexpr int kNotAProgramError = 13; // EACCES: no execute permission
#endif

class ProcessRunnerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tool = installFakePrintTool(m_dir.file("tool dir"));
        m_printLog = m_dir.file("print.jsonl");
        m_env.set("FAKE_PRINT_LOG", m_printLog);
        for (const char *name :
             {"FAKE_PRINT_EXIT", "FAKE_PRINT_SLEEP_MS", "FAKE_PRINT_OUT_DIR", "FAKE_PRINT_FAIL_PRINTERS"})
            m_env.unset(name);
    }

    TempFolder m_dir;
    EnvGuard m_env;
    test::RecordingLog m_log;
    std::string m_tool;
    std::string m_printLog;
};

} // namespace tulmo::test
