// One seeded night of a shop: the cloud posts jobs, faults come and go, the agent is killed and
// restarted, then the faults stop and every job must come out once on each route and be confirmed.
// The rules are checked after every event; the first one broken ends the night.
#pragma once

#include "tests/sim/scheduler.h"

#include <cstdint>
#include <string>

namespace tulmo::sim {

struct NightOptions {
    uint64_t seed = 1;
    bool verbose = false;
    // Behaviours of the world the agent does not survive yet, each left out unless asked for.
    bool forgetfulSpooler = false; // CUPS drops ended jobs from its history (PreserveJobHistory No, purges)
    bool hugeReplies = false;      // a backlog of more jobs than the agent remembers confirmations of
};

struct NightResult {
    bool ok = true;
    std::string failure; // the first rule broken, with the history before it
    uint64_t events = 0;
    Ms simulated = 0;
    uint64_t jobs = 0;
    uint64_t tickets = 0;
    uint64_t lives = 0;
    // Second tickets of kills placed between a ticket and its record, counted apart.
    uint64_t windowDuplicates = 0;
    // Second tickets of prints CUPS lost every trace of (history and events), printed once more.
    uint64_t untracedReprints = 0;
    std::string summary; // the night's world, in one line
};

[[nodiscard]] NightResult RunNight(const NightOptions &options);

} // namespace tulmo::sim
