// The job store's typed operations on jobs and printer routes. Each prepares, runs and resets
// its statement before it returns, on every way out: no cursor outlives a call.
#pragma once

#include "jobs/store/data_module.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tulmo {

// One job as the service lists it.
struct Job {
    int64_t id = 0;
    int32_t jobTyp = 0;
    int64_t finId = 0;
    int64_t factorId = 0;
    std::string dateStamp;
    std::string timeStamp;
    int32_t jStatus = 0;
    int32_t posBank = 0;
    int32_t posAmount = 0;
};

// A stored job's status: nullopt when the column holds no value.
struct StoredJob {
    std::optional<int64_t> jStatus;
};

// One row of the routing table; copies and printer are empty when the column holds no value.
struct PrinterRoute {
    int64_t id = 0;
    std::optional<int64_t> copies;
    std::optional<std::string> printer;
};

// One row of the routing table as the printer settings window lists it.
struct RouteRow {
    int64_t id = 0;
    std::string printerName;
    int64_t printCount = 0;
    std::string printName;
};

// The stored row of the job with this (full) id, if any.
[[nodiscard]] std::optional<StoredJob> FindJob(TDataModule1 &store, int64_t id);
// Stores the job as listed; the numbers keep their low 32 bits, as the table holds them.
void InsertJob(TDataModule1 &store, const Job &job);
// The routing table, in the order the engine returns it.
[[nodiscard]] std::vector<PrinterRoute> Routes(TDataModule1 &store);
// Marks the job printed (status 1).
void MarkPrinted(TDataModule1 &store, int64_t id);

// The printer settings window's operations, on its own statements of the store's connection.
// The routing table, newest row first.
[[nodiscard]] std::vector<RouteRow> ListRoutes(Statement &query);
void AddRoute(Statement &command, const std::string &printerName, int32_t copies,
              const std::string &printName);
void DeleteRoute(Statement &command, int64_t id);

} // namespace tulmo
