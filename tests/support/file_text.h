// Whole-file reads and writes for tests, byte for byte, and counting what a text holds.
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

// How often part stands in text, without overlaps.
inline int Occurrences(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace tulmo::test
