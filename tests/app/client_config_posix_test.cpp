// config.ini on POSIX systems: a FIFO or a device in its place, and the machine-wide copy a
// machine image carries.
#include "app/client_config.h"
#include "tests/support/env_var.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using namespace tulmo;

namespace {

class ClientConfigFileKindTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string dir = test::MakeUniqueTempFolder();
    std::string path = ConfigPath(dir);
};

} // namespace

// A config.ini that is no regular file is neither read nor replaced: every key takes its
// default, and start-up goes on. Run in a child with an alarm, so a blocking read fails the
// test instead of hanging it.
TEST_F(ClientConfigFileKindTest, FifoOrDeviceGivesDefaultsWithoutBlocking)
{
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "FIFO" : "link to /dev/zero");
        std::filesystem::remove(path);
        ASSERT_EQ(fifo ? mkfifo(path.c_str(), 0600) : symlink("/dev/zero", path.c_str()), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            alarm(10);
            const ClientConfig config = LoadClientConfig(path);
            const bool defaults = config.client.tulmoId == 0 && config.client.pcNumber == 0 &&
                                  config.client.reportId == -3 && config.client.clientToken.empty() &&
                                  !config.showLog;
            _exit(defaults ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
    }
}

namespace {

// The machine-wide folder is a folder of the test's (never /etc).
class SystemConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(systemDir);
        std::filesystem::create_directories(userDir);
        test::SetEnvVar("TULMO_SYSTEM_CONFIG_DIR", systemDir);
    }
    void TearDown() override { test::UnsetEnvVar("TULMO_SYSTEM_CONFIG_DIR"); }

    test::TempFolder root;
    std::string systemDir = root.file("etc");
    std::string userDir = root.file("user");
    std::string systemPath = ConfigPath(systemDir);
    std::string userPath = ConfigPath(userDir);
};

const std::string kPrepared = "; prepared for the shop's image\r\n[Client]\r\nTulmoId=۴۲\r\nPcNumber=2\r\n"
                              "ReportId=0\r\nClientToken=image-token\r\n";

} // namespace

TEST_F(SystemConfigTest, FirstStartCopiesTheMachineFileByteForByteForTheUserAlone)
{
    test::WriteText(systemPath, kPrepared);
    const ClientConfig config = LoadClientConfig(userPath);
    EXPECT_EQ(config.origin, ConfigOrigin::SystemCopy);
    EXPECT_EQ(config.client.tulmoId, 42);
    EXPECT_EQ(config.client.pcNumber, 2);
    EXPECT_EQ(config.client.clientToken, "image-token");
    EXPECT_EQ(test::ReadText(userPath), kPrepared);
    struct stat st {};
    ASSERT_EQ(stat(userPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds the token
    // Nothing of the copy's making is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(userDir), {}), 1);

    // The next start reads the user's own file, changed or not.
    test::WriteText(systemPath, "[Client]\nTulmoId=1\nClientToken=newer-image\n");
    EXPECT_EQ(LoadClientConfig(userPath).origin, ConfigOrigin::Existing);
    EXPECT_EQ(test::ReadText(userPath), kPrepared);
}

TEST_F(SystemConfigTest, TheUsersOwnFileWins)
{
    test::WriteText(systemPath, kPrepared);
    test::WriteText(userPath, "[Client]\nTulmoId=7\nClientToken=own-token\n");
    const ClientConfig config = LoadClientConfig(userPath);
    EXPECT_EQ(config.origin, ConfigOrigin::Existing);
    EXPECT_EQ(config.client.tulmoId, 7);
    EXPECT_EQ(config.client.clientToken, "own-token");
    EXPECT_EQ(test::ReadText(userPath), "[Client]\nTulmoId=7\nClientToken=own-token\n");
}

TEST_F(SystemConfigTest, WithoutAReadableMachineFileTheDefaultsAreWritten)
{
    for (const bool folderInItsPlace : {false, true}) {
        SCOPED_TRACE(folderInItsPlace ? "a folder named config.ini" : "no machine file");
        std::filesystem::remove_all(systemPath);
        std::filesystem::remove(userPath);
        if (folderInItsPlace)
            std::filesystem::create_directory(systemPath);
        const ClientConfig config = LoadClientConfig(userPath);
        EXPECT_EQ(config.origin, ConfigOrigin::Defaults);
        EXPECT_EQ(config.client.clientToken, kDefaultClientToken);
    }
}
