// Helpers for the print tests: a scratch folder with the fake print tool installed as
// SumatraPDF.exe, and environment variables set for one test and restored afterwards.
#pragma once

#include "tests/support/temp_folder.h"

#include <map>
#include <optional>
#include <string>

namespace tulmo::test {

// Sets and clears variables; everything touched is put back when it goes.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;
    ~EnvGuard();
    void set(const std::string &name, const std::string &value);
    void unset(const std::string &name);

private:
    void remember(const std::string &name);
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Copies the fake print tool into folder under the print tool's name; returns its path.
std::string installFakePrintTool(const std::string &folder);

// The whole content of a file, empty when it can't be read.
std::string readFileText(const std::string &path);

} // namespace tulmo::test
