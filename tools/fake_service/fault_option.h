// Faults described as text (command line) or JSON (control API).
#pragma once

#include "fake_service.h"

#include <string>
#include <utility>

namespace tulmo::fake {

// "<kind>:<type>[:status=N][:delay=MS][:count=N][:content-type=T][:body=TEXT]", body last
// (it takes the rest, colons included). Throws std::invalid_argument on a bad option.
std::pair<RequestKind, Fault> ParseFaultOption(const std::string &option);
// {"kind":..,"type":..,"status":N,"delayMs":N,"count":N,"body":"..","contentType":".."}
std::pair<RequestKind, Fault> ParseFaultJson(const std::string &json);

} // namespace tulmo::fake
