// config.ini on POSIX systems: a FIFO or a device in its place.
#include "app/client_config.h"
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
