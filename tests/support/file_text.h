// Whole-file reads and writes for tests, byte for byte.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace tulmo::test {

inline void WriteText(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace tulmo::test
