/*
 * Turns an exception's mangled runtime type name into readable text through the Itanium ABI
 * demangler.
 */
#include "platform/type_name.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tulmo::platform {

std::string TypeName(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    // The demangler mallocs its result, so std::free releases it.
    const std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? demangled.get() : mangled;
}

} // namespace tulmo::platform
