#include "jobs/store/job_prints.h"

#include "jobs/store/statement_reset.h"

namespace tulmo {

std::string RoutePrintKey(int64_t routeId)
{
    return "route:" + std::to_string(routeId);
}

std::set<std::string> PrintedOn(TDataModule1 &store, int64_t jobId)
{
    Statement &query = store.UniQuery2;
    const StatementReset reset(query);
    query.setSql("select printer from job_prints where job_id = :id");
    query.bindInt64("id", jobId);
    std::set<std::string> keys;
    for (query.open(); !query.eof(); query.next())
        keys.insert(query.fieldText("printer"));
    return keys;
}

namespace {

// Runs writes on the shared statement in one transaction: all of them or none.
template <typename Writes> void InOneTransaction(TDataModule1 &store, Writes writes)
{
    store.UniConnection1.exec("BEGIN IMMEDIATE");
    try {
        {
            const StatementReset reset(store.UniQuery2);
            writes(store.UniQuery2);
        }
        store.UniConnection1.exec("COMMIT");
    } catch (...) {
        try {
            store.UniConnection1.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

} // namespace

void RecordPrinted(TDataModule1 &store, int64_t jobId, const std::string &key)
{
    // One transaction: a note left beside its record would only be asked about for nothing, but
    // a note gone without its record would print the job there again.
    InOneTransaction(store, [&](Statement &query) {
        query.setSql("insert or ignore into job_prints(job_id, printer) values(:id, :printer)");
        query.bindInt64("id", jobId);
        query.bindText("printer", key);
        query.execute();
        query.setSql("delete from spooled_prints where job_id = :id and printer = :printer");
        query.execute();
    });
}

namespace {

void DeleteRows(Statement &query, int64_t jobId)
{
    query.setSql("delete from job_prints where job_id = :id");
    query.bindInt64("id", jobId);
    query.execute();
    query.setSql("delete from spooled_prints where job_id = :id");
    query.execute();
    query.setSql("delete from jobs where id=:id");
    query.bindInt64("id", jobId);
    query.execute();
}

} // namespace

void DeleteJob(TDataModule1 &store, int64_t jobId)
{
    // One transaction: records left without their job would mark a later job of the same id
    // as printed.
    InOneTransaction(store, [&](Statement &query) { DeleteRows(query, jobId); });
}

void DeleteConfirmedJob(TDataModule1 &store, int64_t jobId, int64_t confirmedAtMs, int64_t forgetBeforeMs)
{
    // One transaction: a job gone without the note of its confirmation would print again at a
    // lagging listing.
    InOneTransaction(store, [&](Statement &query) {
        DeleteRows(query, jobId);
        query.close();
        query.setSql("delete from confirmed_jobs where confirmed_at < :before");
        query.bindInt64("before", forgetBeforeMs);
        query.execute();
        query.close();
        query.setSql("insert or ignore into confirmed_jobs(job_id, confirmed_at) values(:id, :at)");
        query.bindInt64("id", jobId);
        query.bindInt64("at", confirmedAtMs);
        query.execute();
    });
}

std::optional<int64_t> ConfirmedAt(TDataModule1 &store, int64_t jobId)
{
    Statement &query = store.UniQuery2;
    const StatementReset reset(query);
    query.setSql("select confirmed_at from confirmed_jobs where job_id = :id");
    query.bindInt64("id", jobId);
    query.open();
    if (query.eof())
        return std::nullopt;
    return query.fieldInt64("confirmed_at");
}

} // namespace tulmo
