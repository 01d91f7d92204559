// The job store: the one database connection of the program and the two shared statement
// objects the job code takes turns on (each user closes, fills and runs them).
#pragma once

#include "jobs/store/sqlite_db.h"

#include <string>

namespace tulmo {

class TDataModule1 {
public:
    TDataModule1() : UniQuery1(UniConnection1), UniQuery2(UniConnection1) {}

    // Opens databasePath (normally TulmoSrv.db beside the executable) and applies the
    // connection settings. Throws AgentError carrying the engine's text on failure; no file is
    // ever created.
    void DataModuleCreate(const std::string &databasePath);

    // Where the store lives: the executable's folder followed by TulmoSrv.db.
    static std::string defaultDatabasePath();

    Database UniConnection1;
    Statement UniQuery1;
    Statement UniQuery2;
};

} // namespace tulmo
