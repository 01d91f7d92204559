#include "platform/child_process.h"
#include "tests/support/temp_folder.h"
#include "single_instance_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using tulmo::platform::ChildProcess;
using tulmo::test::RunSingleInstanceHelper;
using tulmo::test::TempFolder;
using tulmo::test::StartLockHolder;

// Mutex names are session-wide: each test takes names of its own, so tests may run side by side.
std::string uniqueName(const std::string &base)
{
    return base + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
}

TEST(SingleInstance, SecondCopyRefusedWhileFirstLives)
{
    TempFolder work;
    const std::string name = uniqueName("TulmoTestLock");
    ChildProcess holder = StartLockHolder(name, work.file("ready"));
    EXPECT_EQ(RunSingleInstanceHelper({"try", name}), 3u);
    // Another name is another mutex.
    EXPECT_EQ(RunSingleInstanceHelper({"try", uniqueName("TulmoOtherLock")}), 0u);

    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error));
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);
}

TEST(SingleInstance, StartAfterKilledHolderSucceeds)
{
    // A holder ended without releasing: the mutex is abandoned or gone, never a refusal.
    TempFolder work;
    const std::string name = uniqueName("TulmoTestLock");
    ChildProcess holder = StartLockHolder(name, work.file("ready"));
    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error));
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);

    EXPECT_EQ(RunSingleInstanceHelper({"try", name}), 0u);
}

TEST(SingleInstance, AbandonedMutexStillOpenElsewhereLetsStartGoOn)
{
    // This process keeps a handle to the mutex, so it outlives its killed owner as abandoned.
    TempFolder work;
    const std::string name = uniqueName("TulmoTestLock");
    ChildProcess holder = StartLockHolder(name, work.file("ready"));
    const HANDLE mine = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    ASSERT_NE(mine, nullptr);
    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error));
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);

    EXPECT_EQ(RunSingleInstanceHelper({"try", name}), 0u);
    CloseHandle(mine);
}

} // namespace
