#include "jobs/store/printed_days.h"

namespace tulmo {

// A statement of its own, as the status counts use: the count is written between the pipeline's
// steps and must never disturb their shared statements.

int PrintedOnDay(TDataModule1 &store, int64_t day)
{
    Statement query(store.UniConnection1);
    query.setSql("select printed from printed_days where day = :day");
    query.bindInt64("day", day);
    query.open();
    return query.eof() ? 0 : static_cast<int>(query.fieldInt64("printed"));
}

void CountPrinted(TDataModule1 &store, int64_t day)
{
    Statement query(store.UniConnection1);
    query.setSql("insert into printed_days(day, printed) values(:day, 1) "
                 "on conflict(day) do update set printed = printed + 1");
    query.bindInt64("day", day);
    query.execute();
    query.close();
    query.setSql("delete from printed_days where day <> :day");
    query.bindInt64("day", day);
    query.execute();
}

} // namespace tulmo
