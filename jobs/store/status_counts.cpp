#include "jobs/store/status_counts.h"

#include "jobs/store/job_prints.h"

namespace tulmo {

namespace {

// Jobs not printed yet on which this printer has no print recorded.
constexpr const char *kWaitingOnSql =
    "select count(*) as n from jobs where jStatus = 0 and not exists "
    "(select 1 from job_prints where job_prints.job_id = jobs.id and job_prints.printer = :key)";
// Noted prints of waiting jobs: accepted by the print system, not yet seen printed.
constexpr const char *kInSpoolerOnSql =
    "select count(*) as n from spooled_prints join jobs on jobs.id = spooled_prints.job_id "
    "where jobs.jStatus = 0 and spooled_prints.printer = :key";

// A count query's result for one printer key.
int CountFor(Statement &query, const char *sql, const std::string &key)
{
    query.close();
    query.setSql(sql);
    query.bindText("key", key);
    query.open();
    const int count = static_cast<int>(query.fieldInt64("n"));
    query.close();
    return count;
}

} // namespace

StatusCounts ReadStatusCounts(TDataModule1 &store)
{
    Statement query(store.UniConnection1);
    StatusCounts counts;
    std::vector<std::string> keys;
    query.setSql("select ID, PrinterName from Printers");
    for (query.open(); !query.eof(); query.next()) {
        counts.routes.push_back(query.fieldText("PrinterName"));
        keys.push_back(RoutePrintKey(query.fieldInt64("ID")));
    }
    query.close();

    query.setSql("select count(*) as n from jobs where jStatus = 0");
    query.open();
    counts.waiting = static_cast<int>(query.fieldInt64("n"));
    query.close();

    if (counts.routes.empty()) {
        counts.perPrinter[""] = CountFor(query, kWaitingOnSql, kDefaultPrinterKey);
        counts.inSpooler[""] = CountFor(query, kInSpoolerOnSql, kDefaultPrinterKey);
    } else {
        for (size_t i = 0; i < keys.size(); ++i) {
            counts.perPrinter[counts.routes[i]] += CountFor(query, kWaitingOnSql, keys[i]);
            counts.inSpooler[counts.routes[i]] += CountFor(query, kInSpoolerOnSql, keys[i]);
        }
    }
    return counts;
}

} // namespace tulmo
