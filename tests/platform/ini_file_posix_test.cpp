#include "platform/agent_error.h"
#include "platform/ini_file.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace {

using tulmo::platform::ReadIniString;
using tulmo::platform::WriteIniString;
using tulmo::test::ReadText;
using tulmo::test::TempFolder;
using tulmo::test::WriteText;

// The text as UTF-16 with its byte order mark, the way Windows Notepad saves it.
std::string utf16(const std::u16string &text, bool bigEndian)
{
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// Files with a byte order mark are read as the Windows profile functions read them.
TEST(IniRead, Utf16WithByteOrderMarkIsReadAsText)
{
    // Persian letters, and U+1F5A8 (a printer) as a surrogate pair.
    const std::u16string content =
        u"[Client]\r\nTulmoId=0x76AC\r\nName=\u0633\u0644\u0627\u0645 \U0001F5A8\r\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TempFolder dir;
        const std::string path = dir.file("config.ini");
        WriteText(path, utf16(content, bigEndian));
        EXPECT_EQ(ReadIniString(path, "client", "TULMOID", "DEF"), "0x76AC");
        EXPECT_EQ(ReadIniString(path, "Client", "Name", "DEF"),
                  "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xF0\x9F\x96\xA8");
        EXPECT_EQ(ReadIniString(path, "Client", "PcNumber", "DEF"), "DEF");

        // Written back in its own encoding, the rest of the file untouched.
        WriteIniString(path, "Client", "PcNumber", "3");
        EXPECT_EQ(ReadText(path), utf16(content + u"PcNumber=3\r\n", bigEndian));
    }
}

TEST(IniRead, Utf16LoneSurrogateAndOddByteDoNotHideOtherKeys)
{
    TempFolder dir;
    const std::string path = dir.file("config.ini");
    WriteText(path, utf16(u"[Client]\nA=x\xD800y\nB=2\n", false) + "\x41");
    EXPECT_EQ(ReadIniString(path, "Client", "A", "DEF"), "x\xEF\xBF\xBDy"); // U+FFFD
    EXPECT_EQ(ReadIniString(path, "Client", "B", "DEF"), "2");
}

TEST(IniRead, Utf8ByteOrderMarkIsSkippedAndKept)
{
    TempFolder dir;
    const std::string path = dir.file("config.ini");
    WriteText(path, "\xEF\xBB\xBF[Client]\nTulmoId=7\n");
    EXPECT_EQ(ReadIniString(path, "Client", "TulmoId", "DEF"), "7");
    WriteIniString(path, "Client", "PcNumber", "1");
    EXPECT_EQ(ReadText(path), "\xEF\xBB\xBF[Client]\nTulmoId=7\nPcNumber=1\n");
}

// Runs action in a child process that must end within the limit; a read that blocks or never
// ends fails the test instead of hanging it.
void expectEndsWithin(const std::function<void()> &action, std::chrono::seconds limit)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(static_cast<unsigned>(limit.count())); // the hard limit: SIGALRM ends the child
        action();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "the read did not end (signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// Anything but a regular file of sane size is never read: its keys take their defaults.
TEST(IniRead, OnlyASmallRegularFileIsRead)
{
    TempFolder dir;
    const std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string fifoLink = dir.file("fifo-link.ini");
    ASSERT_EQ(symlink(fifo.c_str(), fifoLink.c_str()), 0);
    const std::string zeroLink = dir.file("zero.ini");
    ASSERT_EQ(symlink("/dev/zero", zeroLink.c_str()), 0);
    const std::string folder = dir.file("folder.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // Just over the bound, with the key at its start.
    const std::string big = dir.file("big.ini");
    WriteText(big, "[Client]\nTulmoId=1\n;" + std::string(2 * 1024 * 1024, 'x') + "\n");
    const std::string atBound = dir.file("bound.ini");
    const std::string head = "[Client]\nTulmoId=1\n;";
    WriteText(atBound, head + std::string(1024 * 1024 - head.size() - 1, 'x') + "\n");

    expectEndsWithin(
        [&] {
            for (const std::string &path : {fifo, fifoLink, zeroLink, folder, big})
                EXPECT_EQ(ReadIniString(path, "Client", "TulmoId", "DEF"), "DEF") << path;
            EXPECT_EQ(ReadIniString(atBound, "Client", "TulmoId", "DEF"), "1");
        },
        std::chrono::seconds(10));
}

TEST(IniWrite, NeverWritesIntoAFifoOrADevice)
{
    TempFolder dir;
    const std::string fifo = dir.file("config.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zeroLink = dir.file("zero.ini");
    ASSERT_EQ(symlink("/dev/zero", zeroLink.c_str()), 0);
    expectEndsWithin(
        [&] {
            for (const std::string &path : {fifo, zeroLink})
                EXPECT_THROW(WriteIniString(path, "Client", "TulmoId", "1"), tulmo::AgentError) << path;
        },
        std::chrono::seconds(10));
    struct stat st {};
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// How a rewritten file looks is the writer's own: ours keeps blank lines, comments and the
// file's line ends, and writes the key's name as given (the Windows writer has rules of its own).
TEST(IniWrite, ExistingFileKeepsTheRest)
{
    TempFolder dir;
    const std::string path = dir.file("config.ini");
    WriteText(path,
              "; shop PC\r\n[Other]\r\nX=1\r\n\r\n[CLIENT]\r\nTulmoId = 5\r\nshowLog=1\r\n\r\n[Tail]\r\nY=2");
    WriteIniString(path, "Client", "tulmoid", "6");  // replaced where it stands
    WriteIniString(path, "Client", "PcNumber", "3"); // appended to its section
    WriteIniString(path, "New", "K", "v");           // a new section at the end
    EXPECT_EQ(ReadText(path),
              "; shop PC\r\n[Other]\r\nX=1\r\n\r\n[CLIENT]\r\ntulmoid=6\r\nshowLog=1\r\nPcNumber=3\r\n"
              "\r\n[Tail]\r\nY=2\r\n[New]\r\nK=v\r\n");
}

TEST(IniWrite, WritesThroughALinkAndKeepsMode)
{
    TempFolder dir;
    const std::string real = dir.file("real.ini");
    const std::string link = dir.file("config.ini");
    WriteText(real, "[Client]\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    WriteIniString(link, "Client", "A", "1");
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadText(real), "[Client]\nA=1\n");
}
} // namespace
