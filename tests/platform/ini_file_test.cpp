#include "platform/agent_error.h"
#include "platform/ini_file.h"
#include "scratch_dir.h"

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
using tulmo::testing::ScratchDir;

void writeText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct ReadCase {
    const char *name;
    std::string content;
    const char *section;
    const char *key;
    std::string expected;
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniReadTest, ReadsValueOrDefault)
{
    const ReadCase &c = GetParam();
    ScratchDir dir;
    const std::string path = dir.file("config.ini");
    writeText(path, c.content);
    EXPECT_EQ(ReadIniString(path, c.section, c.key, "DEF"), c.expected);
}

const std::string kLong(3000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, IniReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[Client]\nTulmoId=30380\n", "Client", "TulmoId", "30380"},
        ReadCase{"SectionAndKeyIgnoreCase", "[client]\ntulmoid=7\n", "CLIENT", "TulmoID", "7"},
        ReadCase{"BlanksAroundNamesAndValues", "  [ Client ]  \n\t TulmoId \t=  12 34 \t\n", "Client",
                 "TulmoId", "12 34"},
        ReadCase{"CrLfLines", "[Client]\r\nClientToken=abc\r\nPcNumber=2\r\n", "Client", "ClientToken",
                 "abc"},
        ReadCase{"Utf8BomAndPersian", "\xEF\xBB\xBF[Client]\nName=\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\n",
                 "Client", "Name", "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
        ReadCase{"CommentLineIgnored", "[Client]\n;TulmoId=1\nTulmoId=2\n", "Client", "TulmoId", "2"},
        ReadCase{"QuotedValueUnquoted", "[Client]\nClientToken=\"a b\"\n", "Client", "ClientToken", "a b"},
        ReadCase{"FirstOfDuplicateKeys", "[Client]\nA=1\nA=2\n", "Client", "A", "1"},
        ReadCase{"KeyOfOtherSectionNotSeen", "[Other]\nTulmoId=1\n[Client]\nPcNumber=2\n", "Client",
                 "TulmoId", "DEF"},
        ReadCase{"MissingSection", "[Other]\nTulmoId=1\n", "Client", "TulmoId", "DEF"},
        ReadCase{"MissingKey", "[Client]\nPcNumber=1\n", "Client", "TulmoId", "DEF"},
        ReadCase{"EmptyValueIsNotDefault", "[Client]\nTulmoId=\n", "Client", "TulmoId", ""},
        ReadCase{"EmptyFile", "", "Client", "TulmoId", "DEF"},
        ReadCase{"LastLineWithoutBreak", "[Client]\nTulmoId=5", "Client", "TulmoId", "5"},
        ReadCase{"CutAt2047", "[Client]\nLong=" + kLong + "\n", "Client", "Long", std::string(2047, 'a')},
        // Each of these letters is one UTF-16 unit in two UTF-8 bytes: the cut counts characters.
        ReadCase{"CutCountsCharactersNotBytes",
                 "[Client]\nLong=" +
                     [] {
                         std::string s;
                         for (int i = 0; i < 2100; ++i)
                             s += "\xD8\xB3";
                         return s;
                     }() +
                     "\n",
                 "Client", "Long",
                 [] {
                     std::string s;
                     for (int i = 0; i < 2047; ++i)
                         s += "\xD8\xB3";
                     return s;
                 }()}),
    [](const ::testing::TestParamInfo<ReadCase> &testCase) { return std::string(testCase.param.name); });

TEST(IniRead, MissingFileGivesDefault)
{
    ScratchDir dir;
    EXPECT_EQ(ReadIniString(dir.file("none.ini"), "Client", "TulmoId", "-3"), "-3");
    EXPECT_EQ(ReadIniString(dir.file("none.ini"), "Client", "TulmoId", ""), "");
}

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
        ScratchDir dir;
        const std::string path = dir.file("config.ini");
        writeText(path, utf16(content, bigEndian));
        EXPECT_EQ(ReadIniString(path, "client", "TULMOID", "DEF"), "0x76AC");
        EXPECT_EQ(ReadIniString(path, "Client", "Name", "DEF"),
                  "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xF0\x9F\x96\xA8");
        EXPECT_EQ(ReadIniString(path, "Client", "PcNumber", "DEF"), "DEF");

        // Written back in its own encoding, the rest of the file untouched.
        WriteIniString(path, "Client", "PcNumber", "3");
        EXPECT_EQ(readText(path), utf16(content + u"PcNumber=3\r\n", bigEndian));
    }
}

TEST(IniRead, Utf16LoneSurrogateAndOddByteDoNotHideOtherKeys)
{
    ScratchDir dir;
    const std::string path = dir.file("config.ini");
    writeText(path, utf16(u"[Client]\nA=x\xD800y\nB=2\n", false) + "\x41");
    EXPECT_EQ(ReadIniString(path, "Client", "A", "DEF"), "x\xEF\xBF\xBDy"); // U+FFFD
    EXPECT_EQ(ReadIniString(path, "Client", "B", "DEF"), "2");
}

TEST(IniRead, Utf8ByteOrderMarkIsSkippedAndKept)
{
    ScratchDir dir;
    const std::string path = dir.file("config.ini");
    writeText(path, "\xEF\xBB\xBF[Client]\nTulmoId=7\n");
    EXPECT_EQ(ReadIniString(path, "Client", "TulmoId", "DEF"), "7");
    WriteIniString(path, "Client", "PcNumber", "1");
    EXPECT_EQ(readText(path), "\xEF\xBB\xBF[Client]\nTulmoId=7\nPcNumber=1\n");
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
    ScratchDir dir;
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
    writeText(big, "[Client]\nTulmoId=1\n;" + std::string(2 * 1024 * 1024, 'x') + "\n");
    const std::string atBound = dir.file("bound.ini");
    const std::string head = "[Client]\nTulmoId=1\n;";
    writeText(atBound, head + std::string(1024 * 1024 - head.size() - 1, 'x') + "\n");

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
    ScratchDir dir;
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

TEST(IniWrite, NewFileHoldsKeysInOrder)
{
    ScratchDir dir;
    const std::string path = dir.file("config.ini");
    WriteIniString(path, "Client", "TulmoId", "30380");
    WriteIniString(path, "Client", "PcNumber", "1");
    WriteIniString(path, "Client", "ReportId", "0");
    WriteIniString(path, "Client", "ClientToken", "FBP_WMQW_Ocroce_GDRPV_JYGX");
    EXPECT_EQ(readText(path),
              "[Client]\nTulmoId=30380\nPcNumber=1\nReportId=0\nClientToken=FBP_WMQW_Ocroce_GDRPV_JYGX\n");
    EXPECT_EQ(ReadIniString(path, "client", "clienttoken", ""), "FBP_WMQW_Ocroce_GDRPV_JYGX");
}

TEST(IniWrite, ExistingFileKeepsTheRest)
{
    ScratchDir dir;
    const std::string path = dir.file("config.ini");
    writeText(path,
              "; shop PC\r\n[Other]\r\nX=1\r\n\r\n[CLIENT]\r\nTulmoId = 5\r\nshowLog=1\r\n\r\n[Tail]\r\nY=2");
    WriteIniString(path, "Client", "tulmoid", "6");  // replaced where it stands
    WriteIniString(path, "Client", "PcNumber", "3"); // appended to its section
    WriteIniString(path, "New", "K", "v");           // a new section at the end
    EXPECT_EQ(readText(path),
              "; shop PC\r\n[Other]\r\nX=1\r\n\r\n[CLIENT]\r\ntulmoid=6\r\nshowLog=1\r\nPcNumber=3\r\n"
              "\r\n[Tail]\r\nY=2\r\n[New]\r\nK=v\r\n");
}

TEST(IniWrite, WritesThroughALinkAndKeepsMode)
{
    ScratchDir dir;
    const std::string real = dir.file("real.ini");
    const std::string link = dir.file("config.ini");
    writeText(real, "[Client]\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    WriteIniString(link, "Client", "A", "1");
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(readText(real), "[Client]\nA=1\n");
}

TEST(IniWrite, UnwritablePathRaisesIniFileError)
{
    ScratchDir dir;
    // A regular file where a folder should be: fails even for the superuser.
    writeText(dir.file("blocker"), "");
    const std::string path = dir.file("blocker/config.ini");
    try {
        WriteIniString(path, "Client", "TulmoId", "30380");
        FAIL() << "no error raised";
    } catch (const tulmo::AgentError &e) {
        EXPECT_EQ(e.className(), "EIniFileException");
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}

TEST(IniWrite, LineBreaksCannotAddKeys)
{
    ScratchDir dir;
    const std::string path = dir.file("config.ini");
    EXPECT_THROW(WriteIniString(path, "Client", "ClientToken", "x\n[Client]\nTulmoId=1"), tulmo::AgentError);
    EXPECT_THROW(WriteIniString(path, "Client", "A=B", "x"), tulmo::AgentError);
    EXPECT_THROW(WriteIniString(path, "Cli]ent", "A", "x"), tulmo::AgentError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
