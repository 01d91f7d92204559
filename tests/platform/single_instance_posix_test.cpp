/*
 * Tests single-instance locking on POSIX by running the helper program as separate processes. Each
 * test points XDG_RUNTIME_DIR at a fresh folder, so the lock files land there, and puts the old
 * value back afterwards. A held lock must refuse a second try under the same name and allow a
 * different name. A killed holder must not block the next start. The lock file must be a regular
 * file readable only by its user, and a link planted in its place must never be followed.
 */
#include "platform/child_process.h"
#include "platform/single_instance.h"
#include "tests/support/temp_folder.h"
#include "single_instance_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <stdlib.h>
#include <sys/stat.h>

namespace {

using tulmo::platform::ChildProcess;
using tulmo::test::RunSingleInstanceHelper;
using tulmo::test::TempFolder;
using tulmo::test::StartLockHolder;

// Points the lock folder at a private folder for the test's life.
class SingleInstanceTest : public ::testing::Test {
protected:
    // The old value is copied, since a later setenv may change what the returned pointer shows.
    void SetUp() override
    {
        const char *old = getenv("XDG_RUNTIME_DIR");
        m_hadOld = old != nullptr;
        if (m_hadOld)
            m_old = old;
        setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
    }
    // Unsets the variable when it was unset at the start, so later tests see the environment as it
    // was.
    void TearDown() override
    {
        if (m_hadOld)
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

    TempFolder m_runtime;
    TempFolder m_work;

private:
    bool m_hadOld = false;
    std::string m_old;
};

TEST_F(SingleInstanceTest, SecondCopyRefusedWhileFirstLives)
{
    ChildProcess holder = StartLockHolder("TulmoTestLock", m_work.file("ready"));
    EXPECT_EQ(RunSingleInstanceHelper({"try", "TulmoTestLock"}), 3u);
    // Another name is another lock.
    EXPECT_EQ(RunSingleInstanceHelper({"try", "TulmoOtherLock"}), 0u);

    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error));
    // Waiting reaps the killed holder before the folder is removed.
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);
}

TEST_F(SingleInstanceTest, StartAfterKilledHolderSucceeds)
{
    ChildProcess holder = StartLockHolder("TulmoTestLock", m_work.file("ready"));
    uint32_t error = 0;
    ASSERT_TRUE(holder.terminate(error)); // SIGKILL: no chance to release anything
    ASSERT_EQ(holder.wait(10000, error), ChildProcess::WaitResult::Exited);
    uint32_t code = 0;
    // The exit code must be readable once the killed child has been waited for.
    ASSERT_TRUE(holder.exitCode(code, error));

    EXPECT_EQ(RunSingleInstanceHelper({"try", "TulmoTestLock"}), 0u);
}

TEST_F(SingleInstanceTest, LockFileIsPrivateToTheUser)
{
    EXPECT_EQ(RunSingleInstanceHelper({"try", "TulmoModeLock"}), 0u);
    struct stat st {};
    ASSERT_EQ(lstat(m_runtime.file("TulmoModeLock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Only the owner's read and write bits are set.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SingleInstanceTest, PlantedLinkDoesNotBlockStart)
{
    // A link in place of the lock file is never followed; start-up goes on.
    ASSERT_EQ(symlink(m_work.file("elsewhere").c_str(), m_runtime.file("TulmoLinkLock").c_str()), 0);
    EXPECT_EQ(RunSingleInstanceHelper({"try", "TulmoLinkLock"}), 0u);
    // The link's target must not be created through the link.
    EXPECT_FALSE(std::filesystem::exists(m_work.file("elsewhere")));
}

} // namespace
