/*
 * Tests the POSIX path helpers, the per-user data folder and the millisecond tick. Path tests
 * check joining, the executable and current folders, and how existence, file type, size and
 * deletion treat symbolic links. The user data tests check how the folder is picked from
 * XDG_DATA_HOME and HOME, when a program counts as installed, and that making the folder copies
 * the store template once with private modes and leaves no partial store on failure. Small helpers
 * read a whole file and its mode bits for these checks.
 */
#include "platform/paths.h"
#include "platform/paths_posix.h"
#include "platform/tick_count.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/stat.h>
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
    // The test binary itself must sit in the returned folder, which ends with '/'.
    EXPECT_TRUE(IsRegularFile(exeDir + "platform_tests"));

    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(CurrentDirectory(), cwd);
}

// One link points to the file and one to nothing, to show that the checks follow links.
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
    // A dangling link counts as absent, while the live link counts as a regular file.
    EXPECT_FALSE(PathExists(dangling));
    EXPECT_TRUE(PathExists(dir.path()));
    EXPECT_FALSE(IsRegularFile(dir.path()));
    EXPECT_TRUE(IsRegularFile(link));
    EXPECT_EQ(FileSize(file), 5);
    // -1 marks a size that cannot be read.
    EXPECT_EQ(FileSize(dir.file("none")), -1);

    EXPECT_TRUE(RemoveFile(file));
    EXPECT_FALSE(PathExists(file));
    // Removing a file that is already gone reports false.
    EXPECT_FALSE(RemoveFile(file));
}

// Reads the whole file in binary so bytes compare exactly; a file that cannot be opened yields an
// empty string.
std::string ReadAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Permission bits, setuid, setgid and sticky included; 0 when stat fails, so a missing path never
// matches an expected mode.
unsigned Mode(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(UserDataFolder, XdgDataHomeThenHome)
{
    struct Case {
        const char *xdgDataHome;
        const char *home;
        // An absolute XDG_DATA_HOME wins, without doubling a trailing '/'. Otherwise HOME plus
        // ".local/share" is used, and a relative or unset HOME gives an empty result.
        const char *expected;
    } cases[] = {
        {"/data", "/home/u", "/data/tulmo-printer-service"},
        {"/data/", "/home/u", "/data/tulmo-printer-service"},
        {nullptr, "/home/u", "/home/u/.local/share/tulmo-printer-service"},
        {"", "/home/u", "/home/u/.local/share/tulmo-printer-service"},
        // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules say.
        {"data", "/home/u", "/home/u/.local/share/tulmo-printer-service"},
        {nullptr, "relative", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(XdgDataFolder(c.xdgDataHome, c.home), c.expected)
            << (c.xdgDataHome ? c.xdgDataHome : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

TEST(UserDataFolder, InstalledOnlyInTheInstallFolder)
{
    tulmo::test::TempFolder dir;
    const std::string bin = dir.file("bin");
    const std::string other = dir.file("other");
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(other);
    ASSERT_EQ(symlink(bin.c_str(), dir.file("bin-link").c_str()), 0);

    // The first argument is a folder with a trailing '/', and the second is the install folder. A
    // link to the install folder still matches, and a missing install folder never does.
    EXPECT_TRUE(IsInstalledProgram(bin + "/", bin));
    EXPECT_TRUE(IsInstalledProgram(bin + "/", dir.file("bin-link")));
    EXPECT_FALSE(IsInstalledProgram(other + "/", bin));
    EXPECT_FALSE(IsInstalledProgram(bin + "/", dir.file("missing")));
    // This test program runs from the build's output: the usual places hold.
    EXPECT_FALSE(PrepareUserDataFolder().has_value());
}

TEST(UserDataFolder, MadePrivateWithACopyOfTheEmptyStore)
{
    tulmo::test::TempFolder dir;
    const std::string storeTemplate = dir.file("template.db");
    // A 100003-byte template shows the copy is complete, not just a first buffer.
    std::ofstream(storeTemplate, std::ios::binary) << std::string(100000, 'x') << "end";
    const std::string folder = dir.file("home/.local/share/tulmo-printer-service");

    ASSERT_TRUE(MakeUserDataFolder(folder, storeTemplate));
    EXPECT_EQ(ReadAll(folder + "/TulmoSrv.db"), ReadAll(storeTemplate));
    EXPECT_EQ(Mode(folder), 0700u);
    // Every folder the call has to make, not only the last one, is private to the user.
    EXPECT_EQ(Mode(dir.file("home/.local")), 0700u);
    EXPECT_EQ(Mode(folder + "/TulmoSrv.db"), 0600u);
    // Exactly one entry: no temporary copy is left beside the store.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "a leftover copy";

    // The next start keeps the store the user's jobs and routes are in.
    std::ofstream(folder + "/TulmoSrv.db", std::ios::binary | std::ios::trunc) << "the user's rows";
    ASSERT_TRUE(MakeUserDataFolder(folder, storeTemplate));
    EXPECT_EQ(ReadAll(folder + "/TulmoSrv.db"), "the user's rows");
}

// With no template the folder is still made but stays empty; with a file where a parent folder
// should be, the call reports false.
TEST(UserDataFolder, FailuresLeaveNoStore)
{
    tulmo::test::TempFolder dir;
    const std::string folder = dir.file("data");
    EXPECT_FALSE(MakeUserDataFolder(folder, dir.file("no-template.db")));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    std::ofstream(dir.file("file")) << "x";
    std::ofstream(dir.file("template.db")) << "store";
    EXPECT_FALSE(MakeUserDataFolder(dir.file("file/data"), dir.file("template.db")));
}

TEST(TickCount, AdvancesInMilliseconds)
{
    const uint32_t before = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint32_t elapsed = TickCount() - before; // unsigned: right across a wrap too
    EXPECT_GE(elapsed, 30u);
    // The upper bound only catches a tick in the wrong unit; 10 s leaves room for a slow machine.
    EXPECT_LT(elapsed, 10000u);
}

} // namespace
