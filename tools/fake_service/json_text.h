// JSON text the stand-in reads and writes: job entries kept literally, record lines, state.
#pragma once

#include "fake_service.h"

#include <string>
#include <vector>

namespace tulmo::fake {

// The entries of a jobs text: each element of a top-level array, or the one value otherwise,
// each written compactly with number literals exactly as given. Throws std::invalid_argument
// when the text is not one JSON value.
std::vector<std::string> SplitJsonEntries(const std::string &text);
// The id of an entry whose first "id" member is an integer number or integer text.
std::optional<int64_t> EntryId(const std::string &entryJson);

std::string RecordJson(const RecordedRequest &request);
std::string StateJson(const ServiceState &state);

// Strict decimal reading of a whole text ("-7", "42"); nullopt for anything else.
std::optional<int64_t> ParseWholeInt(std::string_view text);

} // namespace tulmo::fake
