// Prints the print system accepted for a job's route and that the agent has not seen end: CUPS
// keeps such a print, and may still print it, after the agent died while waiting for it. The
// next attempt on that route asks CUPS about it before printing anything.
#pragma once

#include "jobs/store/data_module.h"
#include "jobs/store/spooled_print.h"

#include <cstdint>
#include <map>
#include <string>

namespace tulmo {

inline constexpr const char *kSpooledPrintsTableSql =
    "CREATE TABLE IF NOT EXISTS spooled_prints (job_id INTEGER NOT NULL, printer TEXT NOT NULL, "
    "queue TEXT NOT NULL, spool_job INTEGER NOT NULL, document TEXT NOT NULL, "
    "submitted_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, unknown_reprints INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (job_id, printer))";

// Gives a table made before the count of reprints its column (0 for the notes it holds).
void UpgradeSpooledPrintsTable(Database &db);

// Notes the print under way on the job's route key (a print record key), replacing an older
// note there; committed when this returns.
void NoteSpooledPrint(TDataModule1 &store, int64_t jobId, const std::string &key, const SpooledPrint &print);
// The job's notes by route key.
[[nodiscard]] std::map<std::string, SpooledPrint> SpooledPrintsOf(TDataModule1 &store, int64_t jobId);
// Drops the note of a print that ended without printing.
void ForgetSpooledPrint(TDataModule1 &store, int64_t jobId, const std::string &key);

} // namespace tulmo
