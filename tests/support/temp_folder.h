// Temporary folders for tests: a new, empty folder in the system's temporary folder, made by this
// call alone (no mkdtemp on Windows), and one that is removed with everything in it when it goes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace tulmo::test {

inline std::string MakeUniqueTempFolder(const std::string &prefix = "tulmo-test-")
{
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / (prefix + std::to_string(random()));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error))
            return candidate.string();
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// Kept when TULMO_E2E_KEEP is set, to look at after a failure.
class TempFolder {
public:
    explicit TempFolder(const std::string &prefix = "tulmo-test-") : m_path(MakeUniqueTempFolder(prefix)) {}
    ~TempFolder()
    {
        if (std::getenv("TULMO_E2E_KEEP"))
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return (std::filesystem::path(m_path) / name).string(); }

private:
    std::string m_path;
};

} // namespace tulmo::test
