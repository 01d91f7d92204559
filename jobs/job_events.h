// What the job pipeline tells an onlooker (the status at a glance) at its steps' ends. Called on
// the main thread only, from the pipeline's own steps; an onlooker must not throw.
#pragma once

#include "jobs/store/sqlite_error.h"

#include <string>

namespace tulmo {

class JobEvents {
public:
    virtual ~JobEvents() = default;
    // printer: the route's printer name, empty for the default printer.
    virtual void printStarted(const std::string &printer) = 0;
    virtual void printEnded(const std::string &printer, bool printed) = 0;
    // The print system keeps the route's ticket in a queue that can't print now; it prints it
    // later, and a later listing finds it printed.
    virtual void printHeld(const std::string &printer) = 0;
    // The print system lost track of an earlier ticket on the route (its history and events are
    // gone): it was printed once more, or, after that, taken as printed.
    virtual void printUncertain(const std::string &printer) = 0;
    // Every route printed the job (it is marked printed, its confirmation follows).
    virtual void jobPrinted() = 0;
    // A write to the job store failed; told at each failure, retries included. keptPrints:
    // the prints whose record waits in memory for the store.
    virtual void storeWriteFailed(const StoreWriteFailure &failure, int keptPrints) = 0;
    // After a failure, a write committed: keptPrints 0 means the store holds everything again.
    virtual void storeWritten(int keptPrints) = 0;
};

} // namespace tulmo
