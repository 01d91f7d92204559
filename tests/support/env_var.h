// Setting and clearing environment variables of the test process (and of the children it
// starts) on both platforms.
#pragma once

#include <cstdlib>
#include <string>

namespace tulmo::test {

inline void SetEnvVar(const std::string &name, const std::string &value)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void UnsetEnvVar(const std::string &name)
{
#ifdef _WIN32
    _putenv_s(name.c_str(), ""); // an empty value removes the variable
#else
    unsetenv(name.c_str());
#endif
}

} // namespace tulmo::test
