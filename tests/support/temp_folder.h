// A new, empty folder in the temporary folder, made by this call alone (no mkdtemp on Windows).
#pragma once

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace tulmo::test {

inline std::string MakeUniqueTempFolder(const std::string &prefix)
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

} // namespace tulmo::test
