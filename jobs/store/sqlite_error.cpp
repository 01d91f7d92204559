#include "jobs/store/sqlite_error.h"

#include <sqlite3.h>

namespace tulmo {

namespace {

StoreWriteCause WriteCause(int primaryCode)
{
    switch (primaryCode) {
    case SQLITE_FULL:
        return StoreWriteCause::DiskFull;
    case SQLITE_IOERR:
        return StoreWriteCause::DiskError;
    case SQLITE_READONLY:
        return StoreWriteCause::ReadOnly;
    default:
        return StoreWriteCause::Other;
    }
}

// Why a write failed, in words a shop can act on; empty for failures that are not about writing
// the file (a locked store, a missing table, a constraint), whose engine text says enough.
const char *PlainWriteCause(StoreWriteCause cause)
{
    switch (cause) {
    case StoreWriteCause::DiskFull:
        return "the disk is full";
    case StoreWriteCause::DiskError:
        return "the disk could not be read or written";
    case StoreWriteCause::ReadOnly:
        return "the file or its folder is read-only";
    case StoreWriteCause::Other:
        break;
    }
    return nullptr;
}

} // namespace

SqliteFailure SqliteError(sqlite3 *db)
{
    // With no handle at all (out of memory at open) the engine still has a text for it.
    const char *text = db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM);
    const std::string engineText = text ? text : "";
    if (db) {
        const StoreWriteCause cause = WriteCause(sqlite3_extended_errcode(db) & 0xff);
        const char *plain = PlainWriteCause(cause);
        const char *file = sqlite3_db_filename(db, "main");
        if (plain && file && *file)
            return SqliteFailure(std::string("Could not write the job store ") + file + ": " + plain + " (" +
                                     engineText + ")",
                                 cause, engineText);
        return SqliteFailure(engineText, cause, engineText);
    }
    return SqliteFailure(engineText, StoreWriteCause::Other, engineText);
}

AgentError StoreError(const std::string &message)
{
    return AgentError(kSQLiteErrorClass, message);
}

StoreWriteFailure StoreWriteFailureOf(const std::exception &error)
{
    if (const auto *engine = dynamic_cast<const SqliteFailure *>(&error))
        return {engine->cause(), engine->engineText()};
    return {StoreWriteCause::Other, error.what()};
}

} // namespace tulmo
