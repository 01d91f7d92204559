#include "platform/child_process.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using tulmo::platform::ChildProcess;
using tulmo::testing::ScratchDir;

// Mutex names are session-wide: each test takes names of its own, so tests may run side by side.
std::string uniqueName(const std::string &base)
{
    return base + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
}

uint32_t runHelper(const std::vector<std::string> &args)
{
    uint32_t error = 0;
    ChildProcess child = ChildProcess::start(SINGLE_INSTANCE_HELPER, args, error);
    EXPECT_TRUE(child.started()) << error;
    EXPECT_EQ(child.wait(10000, error), ChildProcess::WaitResult::Exited);
    uint32_t code = 0xFFFFFFFF;
    EXPECT_TRUE(child.exitCode(code, error));
    return code;
}

// Starts a holder and returns once it has the mutex (or fails the test after 10 s).
ChildProcess startHolder(const std::string &name, const std::string &ready)
{
    uint32_t error = 0;
    ChildProcess holder = ChildProcess::start(SINGLE_INSTANCE_HELPER, {"hold", name, ready}, error);
    EXPECT_TRUE(holder.started()) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(ready)) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "holder never took the mutex";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return holder;
}

TEST(SingleInstance, SecondCopyRefusedWhileFirstLives)
{
    ScratchDir work;
    const std::string name = uniqueName("TulmoTestLock");
    ChildProcess holder = startHolder(name, work.file("ready"));
    EXPECT_EQ(runHelper({"try", name}), 3u);
    // Another name is another mutex.
    EXPECT_EQ(runHelper({"try", uniqueName("TulmoOtherLock")}), 0u);

    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error));
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);
}

TEST(SingleInstance, StartAfterKilledHolderSucceeds)
{
    // A holder ended without releasing: the mutex is abandoned or gone, never a refusal.
    ScratchDir work;
    const std::string name = uniqueName("TulmoTestLock");
    ChildProcess holder = startHolder(name, work.file("ready"));
    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error));
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);

    EXPECT_EQ(runHelper({"try", name}), 0u);
}

TEST(SingleInstance, AbandonedMutexStillOpenElsewhereLetsStartGoOn)
{
    // This process keeps a handle to the mutex, so it outlives its killed owner as abandoned.
    ScratchDir work;
    const std::string name = uniqueName("TulmoTestLock");
    ChildProcess holder = startHolder(name, work.file("ready"));
    const HANDLE mine = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_NE(mine, nullptr);
    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error));
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);

    EXPECT_EQ(runHelper({"try", name}), 0u);
    CloseHandle(mine);
}

} // namespace
