-- The agent's database TulmoSrv.db as an installer ships it: the received print jobs and the
-- printer routing table. The agent never changes this schema; it only reads and writes rows.

-- One row per job received from the service and not yet confirmed. The agent looks a job up
-- by id before inserting it, so id is the key.
CREATE TABLE jobs (
    id INTEGER PRIMARY KEY,
    dateStamp TEXT,
    timeStamp TEXT,
    finId INTEGER,
    jobTyp INTEGER,
    factorId INTEGER,
    jStatus INTEGER,
    posBank INTEGER,
    posAmount INTEGER
);

-- One row per routed printer. AUTOINCREMENT keeps ID growing even after the newest row is
-- deleted, so "order by ID desc" always lists the newest first.
CREATE TABLE Printers (
    ID INTEGER PRIMARY KEY AUTOINCREMENT,
    PrinterName TEXT,
    PrintCount INTEGER,
    PrintFile TEXT,
    PrintName TEXT
);
