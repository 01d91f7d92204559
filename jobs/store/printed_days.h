// How many jobs printed on a day, kept in the store so "printed today" survives a restart. Only
// today's row is kept: the count is for the staff's glance, not a history.
#pragma once

#include "jobs/store/data_module.h"

#include <cstdint>

namespace tulmo {

inline constexpr const char *kPrintedDaysTableSql =
    "CREATE TABLE IF NOT EXISTS printed_days (day INTEGER PRIMARY KEY, printed INTEGER NOT NULL)";

// day: the local calendar day as yyyymmdd. 0 when nothing was counted that day.
[[nodiscard]] int PrintedOnDay(TDataModule1 &store, int64_t day);
// One more job printed on day; the rows of other days go. Committed when this returns.
void CountPrinted(TDataModule1 &store, int64_t day);

} // namespace tulmo
