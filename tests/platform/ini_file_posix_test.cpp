#include "platform/ini_file.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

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

// How a rewritten file looks is the writer's own: ours keeps blank lines, comments and the
// file's line ends, and writes the key's name as given (the Windows writer has rules of its own).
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

} // namespace
