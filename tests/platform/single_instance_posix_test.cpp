#include "platform/child_process.h"
#include "platform/single_instance.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <stdlib.h>
#include <sys/stat.h>

namespace {

using tulmo::platform::ChildProcess;
using tulmo::testing::ScratchDir;

// Points the lock folder at a private folder for the test's life.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *old = getenv("XDG_RUNTIME_DIR");
        m_hadOld = old != nullptr;
        if (m_hadOld)
            m_old = old;
        setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    static uint32_t runHelper(const std::vector<std::string> &args)
    {
        uint32_t error = 0;
        ChildProcess child = ChildProcess::start(SINGLE_INSTANCE_HELPER, args, error);
        EXPECT_TRUE(child.started()) << error;
        EXPECT_EQ(child.wait(10000, error), ChildProcess::WaitResult::Exited);
        uint32_t code = 0xFFFFFFFF;
        EXPECT_TRUE(child.exitCode(code, error));
        return code;
    }

    // Starts a holder and returns once it has the lock (or fails the test after 10 s).
    ChildProcess startHolder(const std::string &name, const std::string &ready)
    {
        uint32_t error = 0;
        ChildProcess holder = ChildProcess::start(SINGLE_INSTANCE_HELPER, {"hold", name, ready}, error);
        EXPECT_TRUE(holder.started()) << error;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(ready)) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "holder never took the lock";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return holder;
    }

    ScratchDir m_runtime;
    ScratchDir m_work;

private:
    bool m_hadOld = false;
    std::string m_old;
};

TEST_F(SingleInstanceTest, SecondCopyRefusedWhileFirstLives)
{
    ChildProcess holder = startHolder("TulmoTestLock", m_work.file("ready"));
    EXPECT_EQ(runHelper({"try", "TulmoTestLock"}), 3u);
    // Another name is another lock.
    EXPECT_EQ(runHelper({"try", "TulmoOtherLock"}), 0u);

    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error));
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);
}

TEST_F(SingleInstanceTest, StartAfterKilledHolderSucceeds)
{
    ChildProcess holder = startHolder("TulmoTestLock", m_work.file("ready"));
    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error)); // SIGKILL: no chance to release anything
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);
    uint32_t code = 0;
    ASSERT_TRUE(holder.exitCode(code, error));

    EXPECT_EQ(runHelper({"try", "TulmoTestLock"}), 0u);
}

TEST_F(SingleInstanceTest, LockFileIsPrivateToTheUser)
{
    EXPECT_EQ(runHelper({"try", "TulmoModeLock"}), 0u);
    struct stat st {};
    ASSERT_EQ(lstat(m_runtime.file("TulmoModeLock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceTest, PlantedLinkDoesNotBlockStart)
{
    // A link in place of the lock file is never followed; start-up goes on.
    ASSERT_EQ(symlink(m_work.file("elsewhere").c_str(), m_runtime.file("TulmoLinkLock").c_str()), 0);
    EXPECT_EQ(runHelper({"try", "TulmoLinkLock"}), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_work.file("elsewhere")));
}

} // namespace
