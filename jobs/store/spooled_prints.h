// Prints the print system accepted for a job's route and that the agent has not seen end: CUPS
// keeps such a print, and may still print it, after the agent died while waiting for it. The
// next attempt on that route asks CUPS about it before printing anything.
#pragma once

#include "jobs/store/data_module.h"

#include <cstdint>
#include <map>
#include <string>

namespace tulmo {

// A print the print system has accepted and keeps on its own. Only CUPS hands out such prints;
// the print tool's print ends with the tool.
struct SpooledPrint {
    std::string queue;    // the queue it went to (the default printer's name resolved)
    int jobId = 0;        // the print system's job id
    std::string document; // the job's name as submitted, unique per print
};

inline constexpr const char *kSpooledPrintsTableSql =
    "CREATE TABLE IF NOT EXISTS spooled_prints (job_id INTEGER NOT NULL, printer TEXT NOT NULL, "
    "queue TEXT NOT NULL, spool_job INTEGER NOT NULL, document TEXT NOT NULL, "
    "submitted_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (job_id, printer))";

// Notes the print under way on the job's route key (a print record key), replacing an older
// note there; committed when this returns.
void NoteSpooledPrint(TDataModule1 &store, int64_t jobId, const std::string &key, const SpooledPrint &print);
// The job's notes by route key.
[[nodiscard]] std::map<std::string, SpooledPrint> SpooledPrintsOf(TDataModule1 &store, int64_t jobId);
// Drops the note of a print that ended without printing.
void ForgetSpooledPrint(TDataModule1 &store, int64_t jobId, const std::string &key);

} // namespace tulmo
