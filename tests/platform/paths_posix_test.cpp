#include "platform/paths.h"
#include "platform/tick_count.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

namespace {

using namespace tulmo::platform;
using tulmo::test::TempFolder;

TEST(Paths, JoinAddsSeparatorOnlyWhenMissing)
{
    struct Case {
        const char *dir;
        const char *name;
        const char *expected;
    } cases[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/", "config.ini", "/config.ini"}, {"", "b", "b"}};
    for (const Case &c : cases)
        EXPECT_EQ(JoinPath(c.dir, c.name), c.expected);
}

TEST(Paths, ExecutableAndCurrentDirectory)
{
    const std::string exeDir = ExecutableDirectory();
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir.back(), '/');
    EXPECT_TRUE(IsRegularFile(exeDir + "platform_tests"));

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(CurrentDirectory(), cwd);
}

TEST(Paths, ExistenceSizeAndDeletion)
{
    TempFolder dir;
    const std::string file = dir.file("f");
    std::ofstream(file) << "12345";
    const std::string link = dir.file("link");
    const std::string dangling = dir.file("dangling");
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink(dir.file("none").c_str(), dangling.c_str()), 0);

    EXPECT_TRUE(PathExists(file));
    EXPECT_TRUE(PathExists(link));
    EXPECT_FALSE(PathExists(dangling));
    EXPECT_TRUE(PathExists(dir.path()));
    EXPECT_FALSE(IsRegularFile(dir.path()));
    EXPECT_TRUE(IsRegularFile(link));
    EXPECT_EQ(FileSize(file), 5);
    EXPECT_EQ(FileSize(dir.file("none")), -1);

    EXPECT_TRUE(RemoveFile(file));
    EXPECT_FALSE(PathExists(file));
    EXPECT_FALSE(RemoveFile(file));
}

TEST(TickCount, AdvancesInMilliseconds)
{
    const uint32_t before = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint32_t elapsed = TickCount() - before; // unsigned: right across a wrap too
    EXPECT_GE(elapsed, 30u);
    EXPECT_LT(elapsed, 10000u);
}

} // namespace
