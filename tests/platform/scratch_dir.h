// A fresh folder per test, removed with its content afterwards.
#pragma once

#include "tests/support/temp_folder.h"

#include <filesystem>
#include <string>

namespace tulmo::testing {

// Removal ignores errors, so a folder that is partly locked or already gone never throws from the
// destructor; copying is deleted so only one owner removes the folder.
class ScratchDir {
public:
    ScratchDir() : m_path(test::MakeUniqueTempFolder("tulmo-test-")) {}
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return m_path; }
    // Joins with the platform's separator; the file itself is not created.
    std::string file(const std::string &name) const
    {
        return (std::filesystem::path(m_path) / name).string();
    }

private:
    std::string m_path;
};

} // namespace tulmo::testing
