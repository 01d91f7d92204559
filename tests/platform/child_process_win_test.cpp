#include "platform/child_process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <fstream>
#include <sstream>

namespace {

using tulmo::platform::ChildProcess;
using tulmo::test::TempFolder;

// Runs the helper with args and returns its exit code, failing the test when it doesn't end in 10 s.
uint32_t runHelper(const std::vector<std::string> &args)
{
    uint32_t error = 0;
    ChildProcess child = ChildProcess::start(PROCESS_HELPER, args, error);
    EXPECT_TRUE(child.started()) << error;
    EXPECT_EQ(child.wait(10000, error), ChildProcess::WaitResult::Exited);
    uint32_t code = 0xFFFFFFFF;
    EXPECT_TRUE(child.exitCode(code, error)) << error;
    return code;
}

TEST(ChildProcess, ExitCodes)
{
    // A crash status reads as the unsigned code, never as a small or negative one.
    for (const uint32_t code : {0u, 1u, 255u, 256u, 0xC0000005u})
        EXPECT_EQ(runHelper({"exit", std::to_string(code)}), code) << code;
}

TEST(ChildProcess, RunningChildIsEndedWithItsHolder)
{
    uint32_t error = 0;
    DWORD pid = 0;
    {
        ChildProcess child = ChildProcess::start(PROCESS_HELPER, {"sleep", "60000"}, error);
        ASSERT_TRUE(child.started()) << error;
        pid = child.processId();
    }
    // Either the process is gone already, or its object says it has ended.
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process != nullptr) {
        EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
        CloseHandle(process);
    }
}

// The program runs inside the agent's kill-on-close job, so it ends with the agent however the
// agent ends.
TEST(ChildProcess, RunsInsideTheAgentsJob)
{
    uint32_t error = 0;
    ChildProcess child = ChildProcess::start(PROCESS_HELPER, {"sleep", "60000"}, error);
    ASSERT_TRUE(child.started()) << error;
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child.processId());
    ASSERT_NE(process, nullptr);
    BOOL inJob = FALSE;
    EXPECT_TRUE(IsProcessInJob(process, nullptr, &inJob));
    EXPECT_TRUE(inJob);
    CloseHandle(process);
}

TEST(ChildProcess, ArgumentsArriveUnchanged)
{
    TempFolder dir;
    const std::string out = dir.file("out");
    // Read back by CommandLineToArgvW: blanks, quotes, backslashes before quotes and at the end,
    // and an empty item all survive as they were.
    const std::vector<std::string> items = {" -x",         "",       "a\"b",      "C:\\dir\\", "with space",
                                            "back\\\\\"q", "%PATH%", "-print-to", "2x,fit"};
    std::vector<std::string> args = {"args", out};
    args.insert(args.end(), items.begin(), items.end());
    ASSERT_EQ(runHelper(args), 0u);
    std::ifstream in(out, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    for (const std::string &item : items)
        expected += item + '|';
    // The helper wrote wide characters through a narrow stream: ASCII comes out as it went in.
    EXPECT_EQ(text, expected);
}

TEST(ChildProcess, NoHandleIsInherited)
{
    // An inheritable handle of ours must still not reach the child.
    TempFolder dir;
    const std::string name = "inherit-probe.txt";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = CreateFileA(dir.file(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherit, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string value = std::to_string(reinterpret_cast<uintptr_t>(file));
    EXPECT_EQ(runHelper({"handle", value, name}), 0u);

    // The probe itself sees a handle that is passed on (a start that inherits, for comparison).
    std::string commandLine = std::string("\"") + PROCESS_HELPER + "\" handle " + value + " " + name;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &startup, &info));
    WaitForSingleObject(info.hProcess, 10000);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    EXPECT_EQ(code, 5u);
    CloseHandle(file);
}

TEST(ChildProcess, StartFailuresCarryTheSystemError)
{
    uint32_t error = 0;
    TempFolder dir;
    const ChildProcess child = ChildProcess::start(dir.file("missing.exe"), {}, error);
    EXPECT_FALSE(child.started());
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
}

TEST(ChildProcess, TimeOutThenTerminate)
{
    uint32_t error = 0;
    ChildProcess child = ChildProcess::start(PROCESS_HELPER, {"sleep", "30000"}, error);
    ASSERT_TRUE(child.started()) << error;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(child.wait(100, error), ChildProcess::WaitResult::TimedOut);
    // The system's wait may end a tick early; a tick is at most 16 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(84));
    uint32_t code = 0;
    EXPECT_FALSE(child.exitCode(code, error)); // no exit code while it runs

    ASSERT_TRUE(child.terminate(error)) << error;
    ASSERT_EQ(child.wait(10000, error), ChildProcess::WaitResult::Exited);
    ASSERT_TRUE(child.exitCode(code, error));
    EXPECT_EQ(code, 1u); // ended with exit code 1
}

} // namespace
