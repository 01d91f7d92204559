#include "platform/agent_error.h"
#include "platform/ini_file.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

using tulmo::platform::readIniString;
using tulmo::platform::writeIniString;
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
    EXPECT_EQ(readIniString(path, c.section, c.key, "DEF"), c.expected);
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
    EXPECT_EQ(readIniString(dir.file("none.ini"), "Client", "TulmoId", "-3"), "-3");
    EXPECT_EQ(readIniString(dir.file("none.ini"), "Client", "TulmoId", ""), "");
}

TEST(IniWrite, NewFileHoldsKeysInOrder)
{
    ScratchDir dir;
    const std::string path = dir.file("config.ini");
    writeIniString(path, "Client", "TulmoId", "30380");
    writeIniString(path, "Client", "PcNumber", "1");
    writeIniString(path, "Client", "ReportId", "0");
    writeIniString(path, "Client", "ClientToken", "FBP_WMQW_Ocroce_GDRPV_JYGX");
    EXPECT_EQ(readText(path),
              "[Client]\nTulmoId=30380\nPcNumber=1\nReportId=0\nClientToken=FBP_WMQW_Ocroce_GDRPV_JYGX\n");
    EXPECT_EQ(readIniString(path, "client", "clienttoken", ""), "FBP_WMQW_Ocroce_GDRPV_JYGX");
}

TEST(IniWrite, ExistingFileKeepsTheRest)
{
    ScratchDir dir;
    const std::string path = dir.file("config.ini");
    writeText(path,
              "; shop PC\r\n[Other]\r\nX=1\r\n\r\n[CLIENT]\r\nTulmoId = 5\r\nshowLog=1\r\n\r\n[Tail]\r\nY=2");
    writeIniString(path, "Client", "tulmoid", "6");  // replaced where it stands
    writeIniString(path, "Client", "PcNumber", "3"); // appended to its section
    writeIniString(path, "New", "K", "v");           // a new section at the end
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
    writeIniString(link, "Client", "A", "1");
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
        writeIniString(path, "Client", "TulmoId", "30380");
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
    EXPECT_THROW(writeIniString(path, "Client", "ClientToken", "x\n[Client]\nTulmoId=1"), tulmo::AgentError);
    EXPECT_THROW(writeIniString(path, "Client", "A=B", "x"), tulmo::AgentError);
    EXPECT_THROW(writeIniString(path, "Cli]ent", "A", "x"), tulmo::AgentError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
