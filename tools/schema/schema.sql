-- The agent's database TulmoSrv.db as an installer ships it: the received print jobs, the
-- printer routing table, which routed printers have printed each job, and how many jobs printed
-- today. The agent only reads and writes rows; it adds job_prints, spooled_prints and
-- printed_days itself to a store made before those tables existed.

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

-- One row per job and routed printer that has printed it, written the moment the printer
-- printed, so a job is never printed twice on the same printer (after a failure on another
-- printer, or a restart). printer is "route:<Printers.ID>", or "default" for the default printer
-- when no printer is routed. The rows go with the job's row.
CREATE TABLE IF NOT EXISTS job_prints (
    job_id INTEGER NOT NULL,
    printer TEXT NOT NULL,
    printed_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (job_id, printer)
);

-- One row per job and routed printer whose print CUPS accepted and the agent has not yet seen
-- end: CUPS may still print it after the agent died while waiting. The next attempt on that
-- printer asks CUPS about spool_job (on queue, named document) first: completed counts as printed,
-- one kept by a queue that can't print now is left there, one still queued elsewhere is waited for,
-- one cancelled or aborted is printed again. One CUPS can't account for (gone from its history and
-- its job events) is printed again at most once: unknown_reprints counts those reprints. The row
-- goes when the print is recorded in job_prints, when CUPS shows the job ended unprinted, and with
-- the job's row; it stays when CUPS could not be asked.
CREATE TABLE IF NOT EXISTS spooled_prints (
    job_id INTEGER NOT NULL,
    printer TEXT NOT NULL,
    queue TEXT NOT NULL,
    spool_job INTEGER NOT NULL,
    document TEXT NOT NULL,
    submitted_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP,
    unknown_reprints INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (job_id, printer)
);

-- One row per job whose confirmation the service accepted within the last minutes, written with
-- the deletion of the job's row: a lagging service lists such a job again for a while, also to an
-- agent started anew, and it must be confirmed again rather than printed. confirmed_at is the
-- wall clock in milliseconds since 1970; rows older than the lag window go at the next
-- confirmation.
CREATE TABLE IF NOT EXISTS confirmed_jobs (
    job_id INTEGER PRIMARY KEY,
    confirmed_at INTEGER NOT NULL
);

-- How many jobs printed (on every routed printer) on a local calendar day, day as yyyymmdd, so
-- the status panel's "printed today" survives a restart. The agent keeps only today's row.
CREATE TABLE IF NOT EXISTS printed_days (
    day INTEGER PRIMARY KEY,
    printed INTEGER NOT NULL
);
