// The stand-in service's form decoder, which reads every request body the agent sends: any bytes
// decode without fault, and decoding is never longer than its input.
#include "fake_service.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view form(reinterpret_cast<const char *>(data), size);
    size_t decoded = 0;
    for (const auto &[name, value] : tulmo::fake::DecodeForm(form)) {
        decoded += name.size() + value.size();
        if (name.find('&') != std::string::npos && form.find("%26") == std::string_view::npos)
            std::abort(); // "&" only ever comes from its escape
    }
    if (decoded > form.size())
        std::abort();
    return 0;
}
