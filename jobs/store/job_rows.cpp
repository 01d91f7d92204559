/*
 * Typed reads and writes of the jobs and Printers tables. The pipeline's functions borrow one of
 * the store's two shared statements: FindJob borrows UniQuery1 and the rest borrow UniQuery2. The
 * settings window's functions take a statement from the caller. Each statement is filled with SQL
 * and bound by name, then run, and a StatementReset puts it back on every way out. Only InsertJob
 * narrows values, through Column32.
 */
#include "jobs/store/job_rows.h"

#include "jobs/store/statement_reset.h"

namespace tulmo {

namespace {

// The table's finId and factorId columns hold the low 32 bits of the listed 64-bit numbers.
int32_t Column32(int64_t value)
{
    // Going through unsigned types keeps just the low bits, whatever the sign: 4294967301 (2^32 +
    // 5) is stored as 5.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

std::optional<StoredJob> FindJob(TDataModule1 &store, int64_t id)
{
    Statement &lookup = store.UniQuery1;
    // The reset also covers the early nullopt return below, so the cursor never stays open on the
    // shared statement.
    const StatementReset reset(lookup);
    // The id is bound, never written into the SQL text.
    lookup.setSql("select id,jStatus from jobs where id = :id");
    lookup.bindInt64("id", id);
    lookup.open();
    if (lookup.eof())
        return std::nullopt;
    StoredJob stored;
    // A NULL status leaves the optional empty, so it stays distinct from a stored 0.
    if (!lookup.fieldIsNull("jStatus"))
        stored.jStatus = lookup.fieldInt64("jStatus");
    return stored;
}

void InsertJob(TDataModule1 &store, const Job &job)
{
    Statement &insert = store.UniQuery2;
    const StatementReset reset(insert);
    insert.setSql("insert into jobs(id,dateStamp,timeStamp,finId,jobTyp,factorId,jStatus,posBank,posAmount) "
                  "values(:id,:dateStamp,:timeStamp,:finId,:jobTyp,:factorId,:jStatus,:posBank,:posAmount)");
    insert.bindInt64("id", job.id);
    insert.bindText("dateStamp", job.dateStamp);
    insert.bindText("timeStamp", job.timeStamp);
    insert.bindInt32("finId", Column32(job.finId));
    insert.bindInt32("jobTyp", job.jobTyp);
    insert.bindInt32("factorId", Column32(job.factorId));
    insert.bindInt32("jStatus", job.jStatus);
    insert.bindInt32("posBank", job.posBank);
    insert.bindInt32("posAmount", job.posAmount);
    insert.execute();
}

std::vector<PrinterRoute> Routes(TDataModule1 &store)
{
    Statement &query = store.UniQuery2;
    const StatementReset reset(query);
    query.setSql("select * from Printers");
    query.open();
    std::vector<PrinterRoute> routes;
    // Copies and printer stay empty for NULL columns, so the caller can tell a missing value from
    // 0 or "".
    for (; !query.eof(); query.next()) {
        PrinterRoute route;
        route.id = query.fieldInt64("ID");
        if (!query.fieldIsNull("PrintCount"))
            route.copies = query.fieldInt64("PrintCount");
        if (!query.fieldIsNull("PrinterName"))
            route.printer = query.fieldText("PrinterName");
        routes.push_back(std::move(route));
    }
    return routes;
}

void MarkPrinted(TDataModule1 &store, int64_t id)
{
    Statement &query = store.UniQuery2;
    const StatementReset reset(query);
    query.setSql("update jobs set jStatus = 1 where id=:id");
    query.bindInt64("id", id);
    query.execute();
}

// Unlike the functions above, these take a statement from the caller and touch neither of the
// store's shared statements.
std::vector<RouteRow> ListRoutes(Statement &query)
{
    const StatementReset reset(query);
    query.setSql("select * from Printers order by ID desc");
    query.open();
    std::vector<RouteRow> rows;
    for (; !query.eof(); query.next())
        rows.push_back({query.fieldInt64("ID"), query.fieldText("PrinterName"),
                        query.fieldInt64("PrintCount"), query.fieldText("PrintName")});
    return rows;
}

void AddRoute(Statement &command, const std::string &printerName, int32_t copies,
              const std::string &printName)
{
    const StatementReset reset(command);
    command.setSql("insert into printers(PrinterName,PrintCount,PrintFile,PrintName) "
                   "values(:PrinterName,:PrintCount,:PrintFile,:PrintName)");
    command.bindText("PrinterName", printerName);
    command.bindInt32("PrintCount", copies);
    // PrintFile is always written as an empty string.
    command.bindText("PrintFile", std::string());
    command.bindText("PrintName", printName);
    command.execute();
}

void DeleteRoute(Statement &command, int64_t id)
{
    const StatementReset reset(command);
    command.setSql("delete from printers where ID=:ID");
    command.bindInt64("ID", id);
    command.execute();
}

} // namespace tulmo
