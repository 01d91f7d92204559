/*
 * Tests the Windows temporary-file helpers. TemporaryDirectory is checked against TMP.
 * ExclusiveFile must hold its file without sharing while writing and must fail on an existing name
 * with a one-line message. RemoveLeftoverFiles must delete only regular files of the given name
 * pattern, even where 8.3 short names could match it. TMP is process-wide, so it is saved and put
 * back, either by hand or through TmpGuard.
 */
#include "platform/agent_error.h"
#include "platform/temp_file.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using tulmo::platform::ExclusiveFile;
using tulmo::test::TempFolder;

TEST(TemporaryDirectory, FromTmpWithoutTrailingSeparator)
{
    TempFolder dir;
    wchar_t saved[MAX_PATH + 1];
    // GetEnvironmentVariableW returns 0 when TMP is missing and a size larger than the buffer when
    // the value did not fit. Only 1..MAX_PATH means `saved` holds the whole value.
    const DWORD n = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    const std::wstring wide = std::filesystem::path(dir.path()).wstring();
    // The first value has a trailing backslash and the second does not. Both must come back as
    // dir.path().
    for (const std::wstring &value : {wide + L"\\", wide}) {
        ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", value.c_str()));
        EXPECT_EQ(tulmo::platform::TemporaryDirectory(), dir.path());
    }
    // Passing nullptr deletes TMP, which is the right restore when it was unset or could not be
    // saved whole.
    SetEnvironmentVariableW(L"TMP", n > 0 && n <= MAX_PATH ? saved : nullptr);
}

TEST(ExclusiveFile, CreatesFileOpenForThisWriterAlone)
{
    TempFolder dir;
    const std::string path = dir.file("a.pdf");
    {
        ExclusiveFile file = ExclusiveFile::create(path);
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.write("%PDF", 4));
        // Nobody else opens it while it is being written.
        const HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        // The second open asks for read access while allowing both reading and writing by others.
        // It can therefore only be refused by the writer's own share mode, and the error must be a
        // sharing violation rather than some other failure.
        EXPECT_EQ(other, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        // Closes a stray handle so it does not hold the file open past the test.
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        ASSERT_TRUE(file.close());
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
}

TEST(ExclusiveFile, ExistingNameIsAnError)
{
    TempFolder dir;
    const std::string existing = dir.file("existing.pdf");
    std::ofstream(existing) << "keep";
    try {
        (void)ExclusiveFile::create(existing);
        ADD_FAILURE() << "created " << existing;
    } catch (const tulmo::AgentError &e) {
        EXPECT_EQ(e.className(), "EFCreateError");
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + existing + "\". ", 0), 0u)
            << e.what();
        // The system's reason follows, without a line break.
        EXPECT_GT(std::string(e.what()).size(), existing.size() + 23);
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
    // The existing file still holds its 4 bytes "keep".
    EXPECT_EQ(std::filesystem::file_size(existing), 4u);
}

// TMP pointed at a folder for the life of the guard.
class TmpGuard {
public:
    explicit TmpGuard(const std::string &path)
    {
        // Fills m_saved before TMP is overwritten. A size of 0 or above MAX_PATH means nothing
        // usable was saved.
        const DWORD n = GetEnvironmentVariableW(L"TMP", m_saved, MAX_PATH + 1);
        m_hadValue = n > 0 && n <= MAX_PATH;
        SetEnvironmentVariableW(L"TMP", std::filesystem::path(path).wstring().c_str());
    }
    // Passing nullptr deletes TMP when there was no value to restore.
    ~TmpGuard() { SetEnvironmentVariableW(L"TMP", m_hadValue ? m_saved : nullptr); }
    TmpGuard(const TmpGuard &) = delete;
    TmpGuard &operator=(const TmpGuard &) = delete;

private:
    // MAX_PATH characters plus the terminating null.
    wchar_t m_saved[MAX_PATH + 1] = {};
    bool m_hadValue = false;
};

TEST(RemoveLeftoverFiles, DeletesOnlyRegularFilesOfThatName)
{
    TempFolder dir;
    TmpGuard tmp(dir.path());
    const auto make = [&](const std::string &name) { std::ofstream(dir.file(name)) << "%PDF"; };
    for (const char *name :
         {"tulmo_print_3F2504E0-4F89-41D3-9A0C-0305E82C3301.pdf", "tulmo_print_.pdf", "tulmo_print_x.y.pdf"})
        make(name);
    // Long names whose short 8.3 forms may match the pattern, and other names.
    for (const char *name : {"tulmo_print_a.pdf.part", "tulmo_print_a.pdfx", "other.pdf", "tulmo_print.pdf"})
        make(name);
    // A folder whose name matches the pattern must be kept.
    std::filesystem::create_directory(dir.file("tulmo_print_folder.pdf"));

    // Only the three matching regular files count. The folder and the longer-extension names are
    // left alone.
    EXPECT_EQ(tulmo::platform::RemoveLeftoverFiles("tulmo_print_", ".pdf"), 3u);

    std::set<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"tulmo_print_a.pdf.part", "tulmo_print_a.pdfx", "other.pdf",
                                           "tulmo_print.pdf", "tulmo_print_folder.pdf"}));
    // An empty prefix must not match "other.pdf".
    EXPECT_EQ(tulmo::platform::RemoveLeftoverFiles("", ".pdf"), 0u);
}

TEST(RemoveLeftoverFiles, MissingTemporaryFolderDeletesNothing)
{
    TempFolder dir;
    // The folder named by TMP does not exist. The call must report 0 rather than fail.
    TmpGuard tmp(dir.file("missing"));
    EXPECT_EQ(tulmo::platform::RemoveLeftoverFiles("tulmo_print_", ".pdf"), 0u);
}

} // namespace
