/*
 * Keeps one note per job and route key of the print system job a print went to, so the next
 * attempt can ask about it before printing. At opening, UpgradeSpooledPrintsTable runs on the
 * connection after the table's CREATE and adds the reprint column to older tables. The other three
 * functions borrow the store's shared UniQuery2, and the reset puts it back on every way out.
 */
#include "jobs/store/spooled_prints.h"

#include "jobs/store/statement_reset.h"

namespace tulmo {

void UpgradeSpooledPrintsTable(Database &db)
{
    Statement query(db);
    // count(*) always yields one row, even for a missing table or column, so no eof check is
    // needed before reading n.
    query.setSql("select count(*) as n from pragma_table_info('spooled_prints') where name = 'unknown_reprints'");
    query.open();
    const bool has = query.fieldInt64("n") > 0;
    // The count statement is closed before the ALTER, so none of its cursors is open during the
    // schema change.
    query.close();
    if (!has)
        db.exec("ALTER TABLE spooled_prints ADD COLUMN unknown_reprints INTEGER NOT NULL DEFAULT 0");
}

void NoteSpooledPrint(TDataModule1 &store, int64_t jobId, const std::string &key, const SpooledPrint &print)
{
    Statement &query = store.UniQuery2;
    const StatementReset reset(query);
    // The primary key (job_id, printer) makes a second note on the same route replace the first;
    // submitted_at is set anew by its default.
    query.setSql("insert or replace into spooled_prints(job_id, printer, queue, spool_job, document, "
                 "unknown_reprints) values(:id, :printer, :queue, :spool, :document, :reprints)");
    query.bindInt64("id", jobId);
    query.bindText("printer", key);
    query.bindText("queue", print.queue);
    // This is the print system's job id from the note, not the agent's jobId bound above.
    query.bindInt64("spool", print.jobId);
    query.bindText("document", print.document);
    query.bindInt64("reprints", print.unknownReprints);
    query.execute();
}

std::map<std::string, SpooledPrint> SpooledPrintsOf(TDataModule1 &store, int64_t jobId)
{
    Statement &query = store.UniQuery2;
    const StatementReset reset(query);
    query.setSql("select printer, queue, spool_job, document, unknown_reprints from spooled_prints "
                 "where job_id = :id");
    query.bindInt64("id", jobId);
    std::map<std::string, SpooledPrint> prints;
    // The primary key allows one row per route key, so no map entry is overwritten.
    for (query.open(); !query.eof(); query.next())
        prints[query.fieldText("printer")] =
            SpooledPrint{query.fieldText("queue"), static_cast<int>(query.fieldInt64("spool_job")),
                         query.fieldText("document"), static_cast<int>(query.fieldInt64("unknown_reprints"))};
    return prints;
}

void ForgetSpooledPrint(TDataModule1 &store, int64_t jobId, const std::string &key)
{
    Statement &query = store.UniQuery2;
    const StatementReset reset(query);
    query.setSql("delete from spooled_prints where job_id = :id and printer = :printer");
    query.bindInt64("id", jobId);
    query.bindText("printer", key);
    query.execute();
}

} // namespace tulmo
