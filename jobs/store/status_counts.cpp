#include "jobs/store/status_counts.h"

#include "jobs/store/job_prints.h"

namespace tulmo {

namespace {

int WaitingOn(Statement &query, const std::string &key)
{
    // Jobs not printed yet on which this printer has no print recorded.
    query.close();
    query.setSql(
        "select count(*) as n from jobs where jStatus = 0 and not exists "
        "(select 1 from job_prints where job_prints.job_id = jobs.id and job_prints.printer = :key)");
    query.bindText("key", key);
    query.open();
    const int count = static_cast<int>(query.fieldInt64("n"));
    query.close();
    return count;
}

int InSpoolerOn(Statement &query, const std::string &key)
{
    // Noted prints of waiting jobs: accepted by the print system, not yet seen printed.
    query.close();
    query.setSql("select count(*) as n from spooled_prints join jobs on jobs.id = spooled_prints.job_id "
                 "where jobs.jStatus = 0 and spooled_prints.printer = :key");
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
        counts.perPrinter[""] = WaitingOn(query, kDefaultPrinterKey);
        counts.inSpooler[""] = InSpoolerOn(query, kDefaultPrinterKey);
    } else {
        for (size_t i = 0; i < keys.size(); ++i) {
            counts.perPrinter[counts.routes[i]] += WaitingOn(query, keys[i]);
            counts.inSpooler[counts.routes[i]] += InSpoolerOn(query, keys[i]);
        }
    }
    return counts;
}

} // namespace tulmo
