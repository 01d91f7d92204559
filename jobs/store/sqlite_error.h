// Turns SQLite's result codes into the agent's own error, once, at the edge of the store.
#pragma once

#include "platform/agent_error.h"

#include <exception>
#include <string>

struct sqlite3;

namespace tulmo {

// The class name every engine failure carries.
inline constexpr const char *kSQLiteErrorClass = "ESQLiteError";

// Why the store could not write its file, for the status the staff see.
enum class StoreWriteCause {
    Other, // a locked store, a constraint, a damaged page: the engine's text says it
    DiskFull,
    DiskError,
    ReadOnly,
};

// An engine failure: the agent's error, plus its cause and the engine's own text, so an
// onlooker can word it without reading the message.
class SqliteFailure final : public AgentError {
public:
    SqliteFailure(const std::string &message, StoreWriteCause cause, std::string engineText)
        : AgentError(kSQLiteErrorClass, message), m_cause(cause), m_engineText(std::move(engineText))
    {
    }
    StoreWriteCause cause() const noexcept { return m_cause; }
    const std::string &engineText() const noexcept { return m_engineText; }

private:
    StoreWriteCause m_cause;
    std::string m_engineText;
};

// The error for a failed call on db, with the engine's own text (sqlite3_errmsg).
[[nodiscard]] SqliteFailure SqliteError(sqlite3 *db);
// The error for a failure found by the store itself (unknown field or parameter).
[[nodiscard]] AgentError StoreError(const std::string &message);

// A store error's cause and its text in a few words (the engine's text, or the message of an
// error the engine did not raise).
struct StoreWriteFailure {
    StoreWriteCause cause = StoreWriteCause::Other;
    std::string detail;
};
[[nodiscard]] StoreWriteFailure StoreWriteFailureOf(const std::exception &error);

} // namespace tulmo
