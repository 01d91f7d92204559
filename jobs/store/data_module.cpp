#include "jobs/store/data_module.h"
#include "jobs/store/sqlite_error.h"
#include "jobs/store/statement_handle.h"

#include <sqlite3.h>

namespace tulmo {

namespace {

// Reads sqlite_master to prove the file is a database. A busy or locked answer only means
// another connection holds the file at this moment; the pragmas that follow then decide.
void probeDatabase(Database &db)
{
    sqlite3_stmt *raw = nullptr;
    int rc = sqlite3_prepare_v2(db.handle(), "select * from sqlite_master", -1, &raw, nullptr);
    const StatementHandle stmt(raw);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
    }
    const int primary = rc & 0xff;
    if (rc == SQLITE_DONE || primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return;
    throw sqliteError(db.handle());
}

} // namespace

void TDataModule1::DataModuleCreate(const std::string &databasePath)
{
    try {
        UniConnection1.openExisting(databasePath);
        probeDatabase(UniConnection1);
        UniConnection1.exec("PRAGMA locking_mode = EXCLUSIVE");
        // FULL rather than OFF: shop computers lose power, and OFF lets a power cut
        // corrupt the file, not just lose the last moments.
        UniConnection1.exec("PRAGMA synchronous = FULL");
        UniConnection1.exec("PRAGMA journal_mode = WAL");
        UniConnection1.setBusyTimeout(0);
        UniConnection1.exec("PRAGMA read_uncommitted = false");
        UniConnection1.exec("PRAGMA foreign_keys = ON");
        UniConnection1.exec("BEGIN IMMEDIATE; COMMIT;");
    } catch (...) {
        // A half-opened connection must not be used; the caller ends the program.
        UniQuery1.close();
        UniQuery2.close();
        UniConnection1.close();
        throw;
    }
}

} // namespace tulmo
