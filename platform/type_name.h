// The readable name of an error's type, for log lines that name what went wrong.
#pragma once

#include <exception>
#include <string>

namespace tulmo::platform {

// The demangled type name of e (the raw name when it can't be demangled).
[[nodiscard]] std::string TypeName(const std::exception &e);

} // namespace tulmo::platform
