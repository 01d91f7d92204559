#include "platform/paths.h"
#include "platform/tick_count.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace tulmo::platform;
using tulmo::testing::ScratchDir;

TEST(Paths, JoinAddsSeparatorOnlyWhenMissing)
{
    struct Case {
        const char *dir;
        const char *name;
        const char *expected;
    } cases[] = {{"C:\\a", "b", "C:\\a\\b"},
                 {"C:\\a\\", "b", "C:\\a\\b"},
                 {"C:\\a/", "b", "C:\\a/b"},
                 {"C:\\", "config.ini", "C:\\config.ini"},
                 {"", "b", "b"}};
    for (const Case &c : cases)
        EXPECT_EQ(joinPath(c.dir, c.name), c.expected);
}

TEST(Paths, ExecutableAndCurrentDirectory)
{
    const std::string exeDir = executableDirectory();
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir.back(), '\\');
    EXPECT_TRUE(isRegularFile(exeDir + "platform_tests.exe"));
    EXPECT_EQ(currentDirectory(), std::filesystem::current_path().string());
}

TEST(Paths, ExistenceSizeAndDeletion)
{
    // Links are not made here: Wine cannot create Windows symbolic links.
    ScratchDir dir;
    // A Persian name: UTF-8 here, UTF-16 at the system's calls.
    for (const std::string name : {"f", "\xD9\x81\xD8\xA7\xDA\xA9\xD8\xAA\xD9\x88\xD8\xB1.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.path() + "\\" + name;
        std::ofstream(std::filesystem::u8path(file)) << "12345";
        EXPECT_TRUE(pathExists(file));
        EXPECT_TRUE(isRegularFile(file));
        EXPECT_EQ(fileSize(file), 5);
        EXPECT_TRUE(deleteFile(file));
        EXPECT_FALSE(pathExists(file));
        EXPECT_FALSE(deleteFile(file));
    }
    EXPECT_TRUE(pathExists(dir.path()));
    EXPECT_FALSE(isRegularFile(dir.path()));
    EXPECT_FALSE(pathExists(dir.file("none")));
    EXPECT_EQ(fileSize(dir.file("none")), -1);
}

TEST(TickCount, AdvancesInMilliseconds)
{
    const uint32_t before = tickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint32_t elapsed = tickCount() - before; // unsigned: right across a wrap too
    // The system's tick moves in steps of up to 16 ms.
    EXPECT_GE(elapsed, 34u);
    EXPECT_LT(elapsed, 10000u);
}

} // namespace
