#include "platform/agent_error.h"
#include "platform/temp_file.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>

namespace {

using tulmo::platform::ExclusiveFile;
using tulmo::testing::ScratchDir;

TEST(TemporaryDirectory, FromTmpWithoutTrailingSeparator)
{
    ScratchDir dir;
    wchar_t saved[MAX_PATH + 1];
    const DWORD n = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    const std::wstring wide = std::filesystem::path(dir.path()).wstring();
    for (const std::wstring &value : {wide + L"\\", wide}) {
        ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", value.c_str()));
        EXPECT_EQ(tulmo::platform::temporaryDirectory(), dir.path());
    }
    SetEnvironmentVariableW(L"TMP", n > 0 && n <= MAX_PATH ? saved : nullptr);
}

TEST(ExclusiveFile, CreatesFileOpenForThisWriterAlone)
{
    ScratchDir dir;
    const std::string path = dir.file("a.pdf");
    {
        ExclusiveFile file = ExclusiveFile::create(path);
        ASSERT_TRUE(file.isOpen());
        ASSERT_TRUE(file.write("%PDF", 4));
        // Nobody else opens it while it is being written.
        const HANDLE other = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(other, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        ASSERT_TRUE(file.close());
        EXPECT_FALSE(file.isOpen());
    }
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
}

TEST(ExclusiveFile, ExistingNameIsAnError)
{
    ScratchDir dir;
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
    EXPECT_EQ(std::filesystem::file_size(existing), 4u);
}

} // namespace
