// Which routed printers have printed a job. A record is committed the moment a printer printed
// the job, so a failure on another printer, or a restart, never prints it there again.
#pragma once

#include "jobs/store/data_module.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace tulmo {

inline constexpr const char *kJobPrintsTableSql =
    "CREATE TABLE IF NOT EXISTS job_prints (job_id INTEGER NOT NULL, printer TEXT NOT NULL, "
    "printed_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (job_id, printer))";

// The record key of a routed printer (its Printers.ID), and of the default printer that prints
// when no printer is routed.
[[nodiscard]] std::string RoutePrintKey(int64_t routeId);
inline constexpr const char *kDefaultPrinterKey = "default";

// The keys recorded for the job.
[[nodiscard]] std::set<std::string> PrintedOn(TDataModule1 &store, int64_t jobId);
// Records that the job printed on key; committed (and synced) when this returns.
void RecordPrinted(TDataModule1 &store, int64_t jobId, const std::string &key);
// Deletes the job's row and its records together.
void DeleteJob(TDataModule1 &store, int64_t jobId);

inline constexpr const char *kConfirmedJobsTableSql =
    "CREATE TABLE IF NOT EXISTS confirmed_jobs (job_id INTEGER PRIMARY KEY, confirmed_at INTEGER NOT NULL)";
// The service accepted the job's confirmation at confirmedAtMs (wall clock, ms since 1970): the
// job's row and records go, and the confirmation is remembered (its first time kept) together,
// in one transaction; remembered confirmations from before forgetBeforeMs go with it.
void DeleteConfirmedJob(TDataModule1 &store, int64_t jobId, int64_t confirmedAtMs, int64_t forgetBeforeMs);
// When the service accepted the job's confirmation, if the store remembers it.
[[nodiscard]] std::optional<int64_t> ConfirmedAt(TDataModule1 &store, int64_t jobId);

} // namespace tulmo
