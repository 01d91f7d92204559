#include "platform/agent_error.h"
#include "platform/temp_file.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tulmo::platform::ExclusiveFile;
using tulmo::testing::ScratchDir;

TEST(TemporaryDirectory, FromTmpdirWithoutTrailingSeparator)
{
    const char *old = getenv("TMPDIR");
    const std::string saved = old ? old : "";
    struct Case {
        const char *value; // nullptr: unset
        const char *expected;
    } cases[] = {{"/var/tmp/x/", "/var/tmp/x"},
                 {"/var/tmp/x", "/var/tmp/x"},
                 {"", "/tmp"},
                 {nullptr, "/tmp"},
                 {"/", "/"}};
    for (const Case &c : cases) {
        if (c.value)
            setenv("TMPDIR", c.value, 1);
        else
            unsetenv("TMPDIR");
        EXPECT_EQ(tulmo::platform::temporaryDirectory(), c.expected) << (c.value ? c.value : "(unset)");
    }
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(ExclusiveFile, CreatesPrivateFileAndWrites)
{
    ScratchDir dir;
    const std::string path = dir.file("a.pdf");
    {
        ExclusiveFile file = ExclusiveFile::create(path);
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.write("%PDF", 4));
        ASSERT_TRUE(file.close());
        EXPECT_FALSE(file.isOpen());
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 4);
}

TEST(ExclusiveFile, ExistingNameOrLinkIsAnError)
{
    ScratchDir dir;
    const std::string existing = dir.file("existing.pdf");
    std::ofstream(existing) << "keep";
    const std::string link = dir.file("link.pdf");
    const std::string target = dir.file("target");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    for (const std::string &path : {existing, link}) {
        try {
            (void)ExclusiveFile::create(path);
            ADD_FAILURE() << "created " << path;
        } catch (const tulmo::AgentError &e) {
            EXPECT_EQ(e.className(), "EFCreateError");
            EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + path + "\". ", 0), 0u)
                << e.what();
        }
    }
    EXPECT_EQ(std::filesystem::file_size(existing), 4u);
    EXPECT_FALSE(std::filesystem::exists(target));
}

} // namespace
