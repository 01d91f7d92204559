#include "jobs/store/data_module.h"
#include "jobs/store/job_prints.h"
#include "jobs/store/printed_days.h"
#include "jobs/store/spooled_prints.h"
#include "jobs/store/sqlite_error.h"
#include "jobs/store/statement_handle.h"
#include "platform/text.h"

#include <sqlite3.h>

#include <string>
#include <vector>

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
    throw SqliteError(db.handle());
}

// The first column of every row of sql. Engine failures (a corrupt page, a busy file) throw
// with the engine's text.
std::vector<std::string> firstColumn(Database &db, const std::string &sql)
{
    sqlite3_stmt *raw = nullptr;
    std::vector<std::string> values;
    int rc = sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &raw, nullptr);
    const StatementHandle stmt(raw);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
            values.emplace_back(text ? text : "");
        }
    }
    if (rc == SQLITE_DONE)
        return values;
    throw SqliteError(db.handle());
}

// A file that opens but lacks the agent's tables, or whose pages are damaged, would otherwise
// fail at every poll without ever storing a job; refuse it at opening instead. Runs before the
// connection settings, so a refused file is left exactly as it was.
void checkSchemaAndPages(Database &db)
{
    struct Table {
        const char *name;
        std::vector<const char *> columns;
    };
    const Table tables[] = {
        {"jobs",
         {"id", "dateStamp", "timeStamp", "finId", "jobTyp", "factorId", "jStatus", "posBank", "posAmount"}},
        {"Printers", {"ID", "PrinterName", "PrintCount", "PrintFile", "PrintName"}},
    };
    for (const Table &table : tables) {
        // table_info has a row per column and none for a missing table (the engine matches the
        // table name without regard to case, the columns are compared the same way).
        std::vector<std::string> present =
            firstColumn(db, std::string("select name from pragma_table_info('") + table.name + "')");
        if (present.empty())
            throw StoreError(std::string("missing table ") + table.name);
        for (const char *column : table.columns) {
            bool found = false;
            for (const std::string &name : present)
                found = found || EqualsIgnoringAsciiCase(name, column);
            if (!found)
                throw StoreError(std::string("missing column ") + table.name + "." + column);
        }
    }
    // quick_check answers one row "ok", or rows listing what is wrong: the first is shown.
    // Damage it cannot even walk past makes it fail with the engine's "malformed" text.
    const std::vector<std::string> problems = firstColumn(db, "PRAGMA quick_check");
    if (problems.size() == 1 && problems.front() == "ok")
        return;
    std::string problem = problems.empty() ? std::string() : problems.front();
    // The answer starts with a "*** in database main ***" heading line; the finding follows.
    if (problem.rfind("***", 0) == 0 && problem.find('\n') != std::string::npos)
        problem.erase(0, problem.find('\n') + 1);
    problem = problem.substr(0, problem.find('\n'));
    throw StoreError("database check failed: " + problem);
}

} // namespace

void TDataModule1::DataModuleCreate(const std::string &databasePath)
{
    try {
        UniConnection1.openExisting(databasePath);
        probeDatabase(UniConnection1);
        checkSchemaAndPages(UniConnection1);
        UniConnection1.exec("PRAGMA locking_mode = EXCLUSIVE");
        // FULL rather than OFF: shop computers lose power, and OFF lets a power cut
        // corrupt the file, not just lose the last moments.
        UniConnection1.exec("PRAGMA synchronous = FULL");
        UniConnection1.exec("PRAGMA journal_mode = WAL");
        UniConnection1.setBusyTimeout(0);
        UniConnection1.exec("PRAGMA read_uncommitted = false");
        UniConnection1.exec("PRAGMA foreign_keys = ON");
        UniConnection1.exec("BEGIN IMMEDIATE; COMMIT;");
        // Stores made before the print records, the notes of spooled prints, the remembered
        // confirmations or the count of jobs printed today existed get their tables here; nothing
        // else in them changes.
        UniConnection1.exec(kJobPrintsTableSql);
        UniConnection1.exec(kSpooledPrintsTableSql);
        UpgradeSpooledPrintsTable(UniConnection1);
        UniConnection1.exec(kConfirmedJobsTableSql);
        UniConnection1.exec(kPrintedDaysTableSql);
    } catch (...) {
        // A half-opened connection must not be used; the caller ends the program.
        UniQuery1.close();
        UniQuery2.close();
        UniConnection1.close();
        throw;
    }
}

} // namespace tulmo
