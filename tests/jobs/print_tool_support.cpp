#include "tests/jobs/print_tool_support.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <stdlib.h>

namespace tulmo::testing {

EnvGuard::~EnvGuard()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void EnvGuard::remember(const std::string &name)
{
    if (m_saved.count(name) != 0)
        return;
    const char *old = getenv(name.c_str());
    m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void EnvGuard::set(const std::string &name, const std::string &value)
{
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void EnvGuard::unset(const std::string &name)
{
    remember(name);
    unsetenv(name.c_str());
}

std::string installFakePrintTool(const std::string &folder)
{
    std::filesystem::create_directories(folder);
    const std::string tool = folder + "/SumatraPDF.exe";
    std::filesystem::copy_file(FAKE_PRINT_TOOL, tool, std::filesystem::copy_options::overwrite_existing);
    return tool;
}

std::string readFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace tulmo::testing
