// The request body's two encoding passes: whatever a value holds (pass phrase, token from
// config.ini), one form decoding of the wire text gives the first pass back, a second gives the
// value, and the stand-in's independent first pass agrees; a whole template survives the trip.
#include "fake_service.h"
#include "protocol/http_transport.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string DecodeOnce(const std::string &component)
{
    const auto fields = tulmo::fake::DecodeForm("v=" + component);
    if (fields.size() != 1 || fields[0].first != "v")
        std::abort();
    return fields[0].second;
}

// The name=value items of a template as BuildFormText keeps them.
std::vector<std::pair<std::string, std::string>> TemplateItems(std::string_view bodyTemplate)
{
    std::vector<std::pair<std::string, std::string>> items;
    size_t start = 0;
    while (true) {
        const size_t amp = bodyTemplate.find('&', start);
        const std::string_view item =
            bodyTemplate.substr(start, amp == std::string_view::npos ? amp : amp - start);
        if (const size_t eq = item.find('='); eq != std::string_view::npos)
            items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        if (amp == std::string_view::npos)
            return items;
        start = amp + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string value(reinterpret_cast<const char *>(data), size);

    const std::string firstPass = tulmo::UrlEncodeValue(value);
    if (firstPass != tulmo::fake::AgentValueForm(value))
        std::abort();
    // Only characters that pass through a form encoder unchanged, and no separators.
    if (firstPass.find_first_of("&=") != std::string::npos)
        std::abort();
    const std::string onWire = tulmo::FormEncode(firstPass);
    if (onWire.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789*-._+%") !=
        std::string::npos)
        std::abort();
    if (DecodeOnce(onWire) != firstPass || DecodeOnce(firstPass) != value)
        std::abort();
    if (DecodeOnce(tulmo::FormEncode(value)) != value)
        std::abort();

    // The input as a body template: every item with "=" arrives as its name and value.
    if (tulmo::fake::DecodeForm(tulmo::BuildFormText(value)) != TemplateItems(value))
        std::abort();
    return 0;
}
