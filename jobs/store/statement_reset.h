// Resets a shared statement when a store operation starts and when it ends, by an error too, so
// the next operation on it never finds a half-read result or old bindings.
#pragma once

#include "jobs/store/sqlite_db.h"

namespace tulmo {

class StatementReset {
public:
    explicit StatementReset(Statement &statement) : m_statement(statement) { m_statement.close(); }
    ~StatementReset() { m_statement.close(); }
    StatementReset(const StatementReset &) = delete;
    StatementReset &operator=(const StatementReset &) = delete;

private:
    Statement &m_statement;
};

} // namespace tulmo
