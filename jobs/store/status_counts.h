// What the status panel shows of the store: the printers routed, and the jobs still waiting in
// all and on each printer. Read with a statement of its own, so a reading never disturbs the
// statements the job pipeline's steps use.
#pragma once

#include "jobs/store/data_module.h"

#include <map>
#include <string>
#include <vector>

namespace tulmo {

struct StatusCounts {
    std::vector<std::string> routes;       // printer names in the routing table's order
    int waiting = 0;                       // jobs not yet printed
    std::map<std::string, int> perPrinter; // by printer name ("" for the default printer)
    // Of those, the tickets the print system keeps for the printer until it can print.
    std::map<std::string, int> inSpooler;
};

[[nodiscard]] StatusCounts ReadStatusCounts(TDataModule1 &store);

} // namespace tulmo
