/*
 * Tests ReadIniString and WriteIniString against real files in a temporary folder. A table of file
 * texts drives parameterized reads, each written to its own file and read with "DEF" as the
 * default, so a missing value is told apart from an empty one. The write tests check the exact
 * text the writer leaves, that other sections, keys and a leading comment survive an update, and
 * that an unwritable path raises an AgentError with a set class name and message. They also check
 * that names or values holding line breaks, "=" or "]" are refused before any file is made.
 */
#include "platform/agent_error.h"
#include "platform/ini_file.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using tulmo::platform::ReadIniString;
using tulmo::platform::WriteIniString;
using tulmo::test::ReadText;
using tulmo::test::TempFolder;
using tulmo::test::WriteText;

// The line end of a file the platform's writer makes.
#ifdef _WIN32
const std::string kEol = "\r\n";
#else
// The writer's file ends every line with this, so the expected texts are built from it rather than
// from a literal "\n".
const std::string kEol = "\n";
#endif

// One read case: name becomes the test's name, content is the whole file text, and expected is
// what the reader returns for section and key.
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
    // Each case gets a fresh folder, so no file is left over from an earlier case.
    const ReadCase &c = GetParam();
    TempFolder dir;
    const std::string path = dir.file("config.ini");
    WriteText(path, c.content);
    EXPECT_EQ(ReadIniString(path, c.section, c.key, "DEF"), c.expected);
}

// Longer than the 2047 characters the reader keeps, as the CutAt2047 case expects.
const std::string kLong(3000, 'a');

// The last lambda names each instance after its name field, so a failing row shows as, for
// example, Table/IniReadTest.MissingKey.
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
        // (The mark tells the Windows reader that the file is UTF-8.)
        ReadCase{"CutCountsCharactersNotBytes",
                 "\xEF\xBB\xBF[Client]\nLong=" +
                     [] {
                         // 2100 two-byte letters make 4200 bytes; the expected value keeps 2047
                         // letters, or 4094 bytes, where a cut by bytes would end mid-letter at
                         // 1023 and a half.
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

// A missing file gives the default unchanged, even an empty one.
TEST(IniRead, MissingFileGivesDefault)
{
    TempFolder dir;
    EXPECT_EQ(ReadIniString(dir.file("none.ini"), "Client", "TulmoId", "-3"), "-3");
    EXPECT_EQ(ReadIniString(dir.file("none.ini"), "Client", "TulmoId", ""), "");
}

// Keys are added in call order under one section header, each line ending with kEol, and nothing
// else is added to the file.
TEST(IniWrite, NewFileHoldsKeysInOrder)
{
    TempFolder dir;
    const std::string path = dir.file("config.ini");
    WriteIniString(path, "Client", "TulmoId", "30380");
    WriteIniString(path, "Client", "PcNumber", "1");
    WriteIniString(path, "Client", "ReportId", "0");
    WriteIniString(path, "Client", "ClientToken", "FBP_WMQW_Ocroce_GDRPV_JYGX");
    EXPECT_EQ(ReadText(path), "[Client]" + kEol + "TulmoId=30380" + kEol + "PcNumber=1" + kEol +
                                  "ReportId=0" + kEol + "ClientToken=FBP_WMQW_Ocroce_GDRPV_JYGX" + kEol);
    // Lower-case names still find the key the writer stored.
    EXPECT_EQ(ReadIniString(path, "client", "clienttoken", ""), "FBP_WMQW_Ocroce_GDRPV_JYGX");
}

TEST(IniWrite, OtherSectionsAndKeysSurvive)
{
    TempFolder dir;
    const std::string path = dir.file("config.ini");
    // The starting file mixes CR LF lines, blank lines, an upper-case header, blanks around "=",
    // and a last line without a break.
    WriteText(path,
              "; shop PC\r\n[Other]\r\nX=1\r\n\r\n[CLIENT]\r\nTulmoId = 5\r\nshowLog=1\r\n\r\n[Tail]\r\nY=2");
    // The differently cased key name must update the existing TulmoId of [CLIENT] instead of
    // adding a second one that the reader would miss.
    WriteIniString(path, "Client", "tulmoid", "6");
    WriteIniString(path, "Client", "PcNumber", "3");
    WriteIniString(path, "New", "K", "v");
    const struct {
        const char *section;
        const char *key;
        const char *value;
    } expected[] = {{"Other", "X", "1"},         {"Client", "TulmoId", "6"}, {"Client", "showLog", "1"},
                    {"Client", "PcNumber", "3"}, {"Tail", "Y", "2"},         {"New", "K", "v"}};
    // Only values are checked through the reader, not where each line sits in the file.
    for (const auto &e : expected)
        EXPECT_EQ(ReadIniString(path, e.section, e.key, "DEF"), e.value) << e.section << "/" << e.key;
    // rfind with position 0 tests that the file still begins with its comment line.
    EXPECT_EQ(ReadText(path).rfind("; shop PC", 0), 0u);
}

TEST(IniWrite, UnwritablePathRaisesIniFileError)
{
    // The parent of the target is a regular file, so the folder can never be created, whatever the
    // permissions.
    TempFolder dir;
    // A regular file where a folder should be: fails even for the superuser.
    WriteText(dir.file("blocker"), "");
    const std::string path = dir.file("blocker/config.ini");
    try {
        WriteIniString(path, "Client", "TulmoId", "30380");
        FAIL() << "no error raised";
    } catch (const tulmo::AgentError &e) {
        EXPECT_EQ(e.className(), "EIniFileException");
        // The message carries the full path that was tried.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path);
    }
}

TEST(IniWrite, LineBreaksCannotAddKeys)
{
    TempFolder dir;
    const std::string path = dir.file("config.ini");
    // A value with line breaks would otherwise smuggle in a new section and key.
    EXPECT_THROW(WriteIniString(path, "Client", "ClientToken", "x\n[Client]\nTulmoId=1"), tulmo::AgentError);
    EXPECT_THROW(WriteIniString(path, "Client", "A=B", "x"), tulmo::AgentError);
    EXPECT_THROW(WriteIniString(path, "Cli]ent", "A", "x"), tulmo::AgentError);
    // The refused writes must not create the file at all.
    EXPECT_FALSE(std::filesystem::exists(path));
}

} // namespace
