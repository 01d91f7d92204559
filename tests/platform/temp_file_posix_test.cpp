/*
 * Tests the POSIX temporary-file helpers. TemporaryDirectory is checked against TMPDIR values.
 * ExclusiveFile::create must make a new owner-only file and refuse an existing name or a symbolic
 * link. RemoveLeftoverFiles must delete only this user's regular files whose names carry the given
 * prefix and suffix. TMPDIR is shared by the whole process, so each test that changes it restores
 * the earlier value, either by hand or through TmpdirGuard, before the next test runs.
 */
#include "platform/agent_error.h"
#include "platform/temp_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tulmo::platform::ExclusiveFile;
using tulmo::test::TempFolder;

TEST(TemporaryDirectory, FromTmpdirWithoutTrailingSeparator)
{
    // The value is copied into a std::string because setenv may overwrite the storage that
    // getenv's pointer refers to. Restoring from `old` itself could then write back a changed
    // value.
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
    // The table covers these cases: a trailing slash is dropped, an empty or unset TMPDIR falls
    // back to /tmp, and "/" stays "/" because dropping its only character would leave an empty
    // path.
    for (const Case &c : cases) {
        if (c.value)
            setenv("TMPDIR", c.value, 1);
        else
            unsetenv("TMPDIR");
        EXPECT_EQ(tulmo::platform::TemporaryDirectory(), c.expected) << (c.value ? c.value : "(unset)");
    }
    // The restore reads `saved` and uses `old` only to tell "was set" from "was unset". An unset
    // variable is unset again rather than set to empty.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(ExclusiveFile, CreatesPrivateFileAndWrites)
{
    TempFolder dir;
    const std::string path = dir.file("a.pdf");
    {
        // The inner scope ends the object before stat runs, so the checks see the file as it is
        // after close.
        ExclusiveFile file = ExclusiveFile::create(path);
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.write("%PDF", 4));
        ASSERT_TRUE(file.close());
        EXPECT_FALSE(file.isOpen());
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the permission bits are compared: read and write for the owner, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // 4 is the length of "%PDF", the only bytes written.
    EXPECT_EQ(st.st_size, 4);
}

TEST(ExclusiveFile, ExistingNameOrLinkIsAnError)
{
    TempFolder dir;
    const std::string existing = dir.file("existing.pdf");
    std::ofstream(existing) << "keep";
    const std::string link = dir.file("link.pdf");
    const std::string target = dir.file("target");
    // `target` is never created, so the link dangles. Following it would create `target`, which
    // the check after the loop rules out.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    for (const std::string &path : {existing, link}) {
        try {
            (void)ExclusiveFile::create(path);
            ADD_FAILURE() << "created " << path;
        } catch (const tulmo::AgentError &e) {
            EXPECT_EQ(e.className(), "EFCreateError");
            // rfind with position 0 only matches at the start, so this is a prefix test. The
            // message may go on after ". ".
            EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + path + "\". ", 0), 0u)
                << e.what();
        }
    }
    // Still 4 bytes ("keep"), so the failed create did not truncate the existing file.
    EXPECT_EQ(std::filesystem::file_size(existing), 4u);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// TMPDIR pointed at a folder for the life of the guard.
class TmpdirGuard {
public:
    // Stores the previous value in an optional so that an unset variable is told apart from an
    // empty one, and the destructor can unset it again.
    explicit TmpdirGuard(const std::string &path)
    {
        if (const char *old = getenv("TMPDIR"))
            m_saved = old;
        setenv("TMPDIR", path.c_str(), 1);
    }
    ~TmpdirGuard()
    {
        if (m_saved)
            setenv("TMPDIR", m_saved->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    TmpdirGuard(const TmpdirGuard &) = delete;
    TmpdirGuard &operator=(const TmpdirGuard &) = delete;

private:
    // Empty when TMPDIR was unset at construction.
    std::optional<std::string> m_saved;
};

TEST(RemoveLeftoverFiles, DeletesOnlyThisUsersRegularFilesOfThatName)
{
    TempFolder dir;
    TmpdirGuard tmpdir(dir.path());
    // Writes the four bytes "%PDF" and returns the full path, which symlink and chown need.
    const auto make = [&](const std::string &name) {
        std::ofstream(dir.file(name)) << "%PDF";
        return dir.file(name);
    };
    // Deleted: regular files of ours with the name's two ends, whatever stands between.
    for (const char *name :
         {"tulmo_print_3F2504E0-4F89-41D3-9A0C-0305E82C3301.pdf", "tulmo_print_.pdf", "tulmo_print_x.y.pdf"})
        make(name);
    // Kept: other names.
    for (const char *name :
         {"tulmo_print_a.pdf.part", "Tulmo_print_a.pdf", "tulmo_print_a.PDF", "other.pdf", "tulmo_print.pdf"})
        make(name);
    // Kept: a link of that name (and the file it points to), a folder and a FIFO of that name.
    const std::string target = make("target.pdf");
    // The link's name matches the pattern and it points at a regular file of ours. It must be
    // kept, and its target must not be deleted through it.
    ASSERT_EQ(symlink(target.c_str(), dir.file("tulmo_print_link.pdf").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", dir.file("tulmo_print_dangling.pdf").c_str()), 0);
    std::filesystem::create_directory(dir.file("tulmo_print_folder.pdf"));
    ASSERT_EQ(mkfifo(dir.file("tulmo_print_fifo.pdf").c_str(), 0600), 0);
    // Kept: another user's file (only the superuser can make one here).
    const bool asRoot = geteuid() == 0;
    if (asRoot) {
        // The file is handed to another owner's numeric ids. chown only succeeds for the
        // superuser, so this case exists only when running as root.
        ASSERT_EQ(chown(make("tulmo_print_nobody.pdf").c_str(), 65534, 65534), 0);
    }

    // 3 counts only the three names created first: the prefix, any middle part (even empty or
    // dotted), then ".pdf" in exact case.
    EXPECT_EQ(tulmo::platform::RemoveLeftoverFiles("tulmo_print_", ".pdf"), 3u);

    std::set<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected{
        "tulmo_print_a.pdf.part", "Tulmo_print_a.pdf",   "tulmo_print_a.PDF",    "other.pdf",
        "tulmo_print.pdf",        "target.pdf",          "tulmo_print_link.pdf", "tulmo_print_dangling.pdf",
        "tulmo_print_folder.pdf", "tulmo_print_fifo.pdf"};
    if (asRoot)
        expected.insert("tulmo_print_nobody.pdf");
    EXPECT_EQ(left, expected);
    EXPECT_EQ(std::filesystem::file_size(target), 4u);

    // Nothing left to delete; an empty prefix never matches everything.
    EXPECT_EQ(tulmo::platform::RemoveLeftoverFiles("tulmo_print_", ".pdf"), 0u);
    // With an empty prefix, "other.pdf" would otherwise qualify.
    EXPECT_EQ(tulmo::platform::RemoveLeftoverFiles("", ".pdf"), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir.file("other.pdf")));
}

TEST(RemoveLeftoverFiles, MissingTemporaryFolderDeletesNothing)
{
    TempFolder dir;
    TmpdirGuard tmpdir(dir.file("missing"));
    EXPECT_EQ(tulmo::platform::RemoveLeftoverFiles("tulmo_print_", ".pdf"), 0u);
}

} // namespace
