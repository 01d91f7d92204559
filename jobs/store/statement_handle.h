// The owner of one prepared SQLite statement: finalized on every way out.
#pragma once

#include <sqlite3.h>

#include <memory>

namespace tulmo {

struct StatementFinalizer {
    void operator()(sqlite3_stmt *stmt) const noexcept { sqlite3_finalize(stmt); }
};

using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

} // namespace tulmo
