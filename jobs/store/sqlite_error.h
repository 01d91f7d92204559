// Turns SQLite's result codes into the agent's own error, once, at the edge of the store.
#pragma once

#include "platform/agent_error.h"

#include <string>

struct sqlite3;

namespace tulmo {

// The class name every engine failure carries.
inline constexpr const char *kSQLiteErrorClass = "ESQLiteError";

// The error for a failed call on db, with the engine's own text (sqlite3_errmsg).
[[nodiscard]] AgentError SqliteError(sqlite3 *db);
// The error for a failure found by the store itself (unknown field or parameter).
[[nodiscard]] AgentError StoreError(const std::string &message);

} // namespace tulmo
