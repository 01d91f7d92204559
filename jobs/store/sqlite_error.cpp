#include "jobs/store/sqlite_error.h"

#include <sqlite3.h>

namespace tulmo {

namespace {

// Why a write failed, in words a shop can act on; empty for failures that are not about writing
// the file (a locked store, a missing table, a constraint), whose engine text says enough.
const char *PlainWriteCause(int primaryCode)
{
    switch (primaryCode) {
    case SQLITE_FULL:
        return "the disk is full";
    case SQLITE_IOERR:
        return "the disk could not be read or written";
    case SQLITE_READONLY:
        return "the file or its folder is read-only";
    default:
        return nullptr;
    }
}

} // namespace

AgentError SqliteError(sqlite3 *db)
{
    // With no handle at all (out of memory at open) the engine still has a text for it.
    const char *text = db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM);
    const std::string engineText = text ? text : "";
    if (db) {
        const char *cause = PlainWriteCause(sqlite3_extended_errcode(db) & 0xff);
        const char *file = sqlite3_db_filename(db, "main");
        if (cause && file && *file)
            return AgentError(kSQLiteErrorClass, std::string("Could not write the job store ") + file + ": " +
                                                     cause + " (" + engineText + ")");
    }
    return AgentError(kSQLiteErrorClass, engineText);
}

AgentError StoreError(const std::string &message)
{
    return AgentError(kSQLiteErrorClass, message);
}

} // namespace tulmo
