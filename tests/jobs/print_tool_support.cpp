/*
 * Sets and restores environment variables for one test and installs the fake print tool under the
 * name SumatraPDF.exe. EnvGuard records each variable's first value in m_saved, through remember,
 * before set or unset change it, and its destructor writes those values back.
 */
#include "tests/jobs/print_tool_support.h"

#include "tests/support/env_var.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tulmo::test {

// A variable that had a value gets it back, and one that did not exist before is removed again.
EnvGuard::~EnvGuard()
{
    for (const auto &[name, value] : m_saved) {
        if (value)
            test::SetEnvVar(name, *value);
        else
            test::UnsetEnvVar(name);
    }
}

void EnvGuard::remember(const std::string &name)
{
    // Only the first touch is recorded, so repeated set or unset calls still restore the value
    // from before the guard was used.
    if (m_saved.count(name) != 0)
        return;
    const char *old = getenv(name.c_str());
    m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
}

void EnvGuard::set(const std::string &name, const std::string &value)
{
    remember(name);
    test::SetEnvVar(name, value);
}

void EnvGuard::unset(const std::string &name)
{
    remember(name);
    test::UnsetEnvVar(name);
}

std::string installFakePrintTool(const std::string &folder)
{
    std::filesystem::create_directories(folder);
    const std::string tool = (std::filesystem::path(folder) / "SumatraPDF.exe").string();
    // Overwriting lets a second install into the same folder succeed instead of failing on the
    // existing copy.
    std::filesystem::copy_file(FAKE_PRINT_TOOL, tool, std::filesystem::copy_options::overwrite_existing);
    return tool;
}

std::string readFileText(const std::string &path)
{
    // Binary mode keeps the bytes unchanged, and a file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace tulmo::test
