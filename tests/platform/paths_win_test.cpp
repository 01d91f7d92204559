/*
 * Tests the Windows path helpers and the millisecond tick. Joining keeps a '/' that the caller
 * already put at the end. Existence, type, size and deletion are checked for a plain name and for
 * a non-ASCII name given in UTF-8. The tick test allows for the system's coarse timer.
 */
#include "platform/paths.h"
#include "platform/tick_count.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace tulmo::platform;
using tulmo::test::TempFolder;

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
        EXPECT_EQ(JoinPath(c.dir, c.name), c.expected);
}

TEST(Paths, ExecutableAndCurrentDirectory)
{
    const std::string exeDir = ExecutableDirectory();
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir.back(), '\\');
    EXPECT_TRUE(IsRegularFile(exeDir + "platform_tests.exe"));
    EXPECT_EQ(CurrentDirectory(), std::filesystem::current_path().string());
}

TEST(Paths, ExistenceSizeAndDeletion)
{
    // Links are not made here: Wine cannot create Windows symbolic links.
    TempFolder dir;
    // A Persian name: UTF-8 here, UTF-16 at the system's calls.
    for (const std::string name : {"f", "\xD9\x81\xD8\xA7\xDA\xA9\xD8\xAA\xD9\x88\xD8\xB1.pdf"}) {
        SCOPED_TRACE(name);
        const std::string file = dir.path() + "\\" + name;
        // u8path makes the standard stream open the file under the same UTF-8 name the helpers are
        // given.
        std::ofstream(std::filesystem::u8path(file)) << "12345";
        EXPECT_TRUE(PathExists(file));
        EXPECT_TRUE(IsRegularFile(file));
        EXPECT_EQ(FileSize(file), 5);
        EXPECT_TRUE(RemoveFile(file));
        EXPECT_FALSE(PathExists(file));
        EXPECT_FALSE(RemoveFile(file));
    }
    EXPECT_TRUE(PathExists(dir.path()));
    EXPECT_FALSE(IsRegularFile(dir.path()));
    EXPECT_FALSE(PathExists(dir.file("none")));
    EXPECT_EQ(FileSize(dir.file("none")), -1);
}

TEST(TickCount, AdvancesInMilliseconds)
{
    const uint32_t before = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint32_t elapsed = TickCount() - before; // unsigned: right across a wrap too
    // The system's tick moves in steps of up to 16 ms.
    EXPECT_GE(elapsed, 34u);
    EXPECT_LT(elapsed, 10000u);
}

} // namespace
