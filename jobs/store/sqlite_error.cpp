#include "jobs/store/sqlite_error.h"

#include <sqlite3.h>

namespace tulmo {

AgentError SqliteError(sqlite3 *db)
{
    // With no handle at all (out of memory at open) the engine still has a text for it.
    const char *text = db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM);
    return AgentError(kSQLiteErrorClass, text ? text : "");
}

AgentError StoreError(const std::string &message)
{
    return AgentError(kSQLiteErrorClass, message);
}

} // namespace tulmo
