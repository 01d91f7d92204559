// The job store against real database files in a temporary folder.
#include "jobs/store/data_module.h"
#include "jobs/store/job_prints.h"
#include "jobs/store/printed_days.h"
#include "jobs/store/spooled_prints.h"
#include "platform/agent_error.h"
#include "platform/paths.h"
#include "tests/support/temp_folder.h"
#include "tests/support/temp_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tulmo::AgentError;
using tulmo::TDataModule1;

namespace {

// Path of the shipped schema script, fetched once at start-up and read by provision for every
// fresh store.
const fs::path kSchemaSql = tulmo::test::SchemaSqlPath();

// A fresh folder per test, removed with everything in it, and what it holds.
class TempDir : public tulmo::test::TempFolder {
public:
    TempDir() : TempFolder("tulmo_store_") {}
    fs::path path() const { return TempFolder::path(); }
    // Names of the folder's direct entries, in whatever order the directory gives; the tests
    // compare it only with an empty list or a single name, where order cannot matter.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
};

// Reads in binary so bytes compare exactly; a file that cannot be opened reads as an empty string,
// which provision's check on the schema catches.
std::string readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a database the way the installer does: the shipped schema into a new file.
void provision(const fs::path &path)
{
    sqlite3 *db = nullptr;
    // sqlite3_open creates the file when it is absent; a failed ASSERT here only leaves this
    // helper, so the caller goes on with whatever file exists.
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
    const std::string schema = readFile(kSchemaSql);
    ASSERT_FALSE(schema.empty()) << kSchemaSql;
    char *error = nullptr;
    // sqlite3_exec runs every statement of the script in turn and stops at the first error, whose
    // text is printed with the failure.
    const int rc = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// Result code of one read of the file by a connection that is not the store's.
int readFromSecondConnection(const fs::path &path)
{
    sqlite3 *db = nullptr;
    // Read-write without the create flag, so a missing file fails rather than being made; reading
    // sqlite_master needs a lock the store's exclusive mode withholds, which gives SQLITE_BUSY
    // while the store is open.
    int rc = sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "select * from sqlite_master", nullptr, nullptr, nullptr);
    // Closed on every path, including a failed open, which may still hand back a handle.
    sqlite3_close(db);
    return rc;
}

#ifndef _WIN32
// The same read from another process, which is what a second program would do.
int readFromChildProcess(const fs::path &path)
{
    // The child does the read and leaves through _exit, skipping the test framework's exit
    // handlers; only the low 8 bits of the result fit in an exit status.
    const pid_t pid = fork();
    if (pid == 0)
        _exit(readFromSecondConnection(path) & 0xff);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that did not exit normally, such as one killed by a signal, gives -1, which matches
    // no SQLite result code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::string pragmaText(TDataModule1 &store, const std::string &pragma)
{
    tulmo::Statement query(store.UniConnection1);
    query.setSql("PRAGMA " + pragma);
    query.open();
    return query.fieldText(query.columnName(0));
}

// Returns the message of an AgentError thrown by action after checking its class name is
// ESQLiteError; "(no error)" makes a missing throw show as a plain mismatch, and any other
// exception escapes to fail the test.
std::string errorText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const AgentError &error) {
        EXPECT_EQ(error.className(), "ESQLiteError");
        return error.what();
    }
    return "(no error)";
}

// Each test gets a provisioned TulmoSrv.db in its own folder, opened by m_store in SetUp.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        provision(m_path);
        m_store.DataModuleCreate(m_path.string());
    }
    TempDir m_dir;
    // Declared after m_dir so the folder exists when this initializer runs; m_store, declared
    // last, is destroyed first, closing the file before the folder is removed.
    fs::path m_path = m_dir.path() / "TulmoSrv.db";
    TDataModule1 m_store;
};

} // namespace

// Opening does not create a missing file: it fails with the engine's message, the connection stays
// closed and the folder stays empty.
TEST(StoreOpen, MissingFileFailsWithTheEngineTextAndLeavesNothingBehind)
{
    TempDir dir;
    TDataModule1 store;
    EXPECT_EQ(errorText([&] { store.DataModuleCreate((dir.path() / "TulmoSrv.db").string()); }),
              "unable to open database file");
    EXPECT_FALSE(store.UniConnection1.isOpen());
    EXPECT_TRUE(dir.entries().empty());
}

// A file of plain text is refused by the engine and left untouched, with nothing written beside
// it.
TEST(StoreOpen, TextFileIsNotADatabase)
{
    TempDir dir;
    const fs::path path = dir.path() / "TulmoSrv.db";
    std::ofstream(path, std::ios::binary) << "printer list, not a database\n";
    TDataModule1 store;
    EXPECT_EQ(errorText([&] { store.DataModuleCreate(path.string()); }), "file is not a database");
    EXPECT_FALSE(store.UniConnection1.isOpen());
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"TulmoSrv.db"});
    EXPECT_EQ(readFile(path), "printer list, not a database\n");
}

namespace {

// Runs sql on a new file at path through a connection of its own (not the store's).
void writeDatabase(const fs::path &path, const std::string &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A provisioned store with enough job rows to fill several pages, then bytes overwritten at
// offset within the given page of job rows (1: the first page after the schema's own; 4096-byte
// pages).
void writeDamagedStore(const fs::path &path, int rowsPage, std::streamoff offset, const std::string &bytes)
{
    provision(path);
    // Whole pages the schema already fills, e.g. a 12288-byte file gives 3; the file is taken to
    // use 4096-byte pages.
    const std::streamoff schemaPages = static_cast<std::streamoff>(fs::file_size(path) / 4096);
    std::string rows = "BEGIN;";
    // 200 rows of about 200 bytes each spread over many pages, so the page chosen by rowsPage
    // after the schema's holds job rows.
    for (int id = 0; id < 200; ++id)
        rows += "insert into jobs(id,dateStamp) values(" + std::to_string(id) + ",'" + std::string(200, 'x') +
                "');";
    writeDatabase(path, rows + "COMMIT;");
    // Opened for both reading and writing so the file is not truncated; the bytes reach disk when
    // the stream closes at the end of the function.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    // Page schemaPages + rowsPage - 1 counted from 0: with 3 schema pages, rowsPage 1 and offset
    // 100 the write starts at byte 4096 * 3 + 100 = 12388.
    file.seekp(4096 * (schemaPages + rowsPage - 1) + offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A jobs table with every column the store checks except jStatus.
const char *const kJobsWithout_jStatus = "CREATE TABLE jobs (id INTEGER PRIMARY KEY, dateStamp TEXT, "
                                         "timeStamp TEXT, finId INTEGER, jobTyp INTEGER,"
                                         " factorId INTEGER, posBank INTEGER, posAmount INTEGER);";
// A Printers table with all the columns the store checks, reused by several cases.
const char *const kPrinters =
    "CREATE TABLE Printers (ID INTEGER PRIMARY KEY AUTOINCREMENT, PrinterName TEXT, PrintCount INTEGER,"
    " PrintFile TEXT, PrintName TEXT);";

struct RefusedStoreCase {
    const char *name;
    // Builds the file at the given path before the store tries to open it.
    std::function<void(const fs::path &)> write;
    const char *message; // the whole text, or its start when it ends in "*"
};

// Names the case in test listings instead of its bytes.
void PrintTo(const RefusedStoreCase &c, std::ostream *out)
{
    *out << c.name;
}

class RefusedStore : public ::testing::TestWithParam<RefusedStoreCase> {};

} // namespace

// Files that open but could never store a job are refused at opening, closed again and left as
// they were (no journal, no changed byte), so the start-up's database message ends the program.
TEST_P(RefusedStore, FailsAtOpeningAndLeavesTheFileAsItWas)
{
    const RefusedStoreCase &c = GetParam();
    TempDir dir;
    const fs::path path = dir.path() / "TulmoSrv.db";
    c.write(path);
    // Snapshot of the bytes, compared after the failed opening to prove nothing was written.
    const std::string before = readFile(path);

    TDataModule1 store;
    const std::string text = errorText([&] { store.DataModuleCreate(path.string()); });
    const std::string expected = c.message;
    // A message ending in "*" is a prefix: ZeroedCells' text goes on with details of the damaged
    // page.
    if (expected.ends_with('*'))
        EXPECT_TRUE(text.starts_with(expected.substr(0, expected.size() - 1))) << text;
    else
        EXPECT_EQ(text, expected);
    EXPECT_FALSE(store.UniConnection1.isOpen());
    // Only the database file: a -wal, -shm or journal file beside it would mean the store began
    // writing.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"TulmoSrv.db"});
    EXPECT_TRUE(readFile(path) == before) << "a refused store was changed";
}

// The generator names each test after its case, so the names must stay unique and usable as
// identifiers; in ZeroBytes an empty file opens as an empty database, whose check finds no jobs
// table.
INSTANTIATE_TEST_SUITE_P(
    StoreOpen, RefusedStore,
    ::testing::Values(
        RefusedStoreCase{"ZeroBytes", [](const fs::path &p) { std::ofstream(p).close(); },
                         "missing table jobs"},
        RefusedStoreCase{"NoJobsTable", [](const fs::path &p) { writeDatabase(p, kPrinters); },
                         "missing table jobs"},
        RefusedStoreCase{"NoPrintersTable",
                         [](const fs::path &p) {
                             // Columns without types are accepted, so jobs passes and the check
                             // stops at the missing Printers table.
                             writeDatabase(
                                 p, "CREATE TABLE jobs (id, dateStamp, timeStamp, finId, jobTyp, factorId,"
                                    " jStatus, posBank, posAmount);");
                         },
                         "missing table Printers"},
        RefusedStoreCase{
            "JobsWithoutJStatus",
            [](const fs::path &p) { writeDatabase(p, std::string(kJobsWithout_jStatus) + kPrinters); },
            "missing column jobs.jStatus"},
        RefusedStoreCase{"PrintersWithoutPrintName",
                         [](const fs::path &p) {
                             // Both tables exist and jobs has every column, so the first missing
                             // name found is PrintName.
                             writeDatabase(
                                 p, "CREATE TABLE jobs (id, dateStamp, timeStamp, finId, jobTyp, factorId,"
                                    " jStatus, posBank, posAmount);"
                                    "CREATE TABLE Printers (ID, PrinterName, PrintCount, PrintFile);");
                         },
                         "missing column Printers.PrintName"},
        // Garbage over a whole page of job rows: the check cannot even walk the tree.
        RefusedStoreCase{"GarbagePage",
                         [](const fs::path &p) { writeDamagedStore(p, 1, 0, std::string(4096, '\xa5')); },
                         "database disk image is malformed"},
        // Zeros inside a page of job rows: the tree still walks, its keys are out of order.
        RefusedStoreCase{"ZeroedCells",
                         [](const fs::path &p) { writeDamagedStore(p, 1, 100, std::string(1000, '\0')); },
                         "database check failed: On tree page *"}),
    [](const ::testing::TestParamInfo<RefusedStoreCase> &testCase) { return testCase.param.name; });

TEST(StoreOpen, TableAndColumnNamesMatchInAnyCase)
{
    // The engine itself matches names without regard to case, so the agent's statements work.
    TempDir dir;
    const fs::path path = dir.path() / "TulmoSrv.db";
    // Upper-case names and an extra note column: the check accepts both, and the statements below
    // use yet other cases.
    writeDatabase(path,
                  "CREATE TABLE JOBS (ID, DATESTAMP, TIMESTAMP, FINID, JOBTYP, FACTORID, JSTATUS, POSBANK,"
                  " POSAMOUNT, note);"
                  "CREATE TABLE printers (id INTEGER PRIMARY KEY, printername, printcount, printfile,"
                  " printname);");
    TDataModule1 store;
    store.DataModuleCreate(path.string());
    store.UniQuery2.setSql("insert into jobs(id,jStatus) values(1,0)");
    store.UniQuery2.execute();
    store.UniQuery1.setSql("select count(*) as n from Printers");
    store.UniQuery1.open();
    EXPECT_EQ(store.UniQuery1.fieldInt64("n"), 0);
}

TEST(StoreOpen, PathIsNeverReadAsAUri)
{
    // A relative name shaped like a URI names a file, not an in-memory or read-only database.
#ifdef _WIN32
    GTEST_SKIP() << "\":\" and \"?\" cannot stand in a Windows file name";
#endif
    TempDir dir;
    const std::string name = "file:TulmoSrv.db?mode=memory#x";
    // Joined to the folder, the full path no longer starts with "file:", so provisioning writes to
    // a file of exactly that name.
    provision(dir.path() / name);
    const fs::path before = fs::current_path();
    // The store then gets the bare relative name, which only a URI reading would turn into an
    // in-memory database without Printers.
    fs::current_path(dir.path());
    TDataModule1 store;
    std::string error;
    try {
        store.DataModuleCreate(name);
        store.UniQuery1.setSql("select count(*) as n from Printers");
        store.UniQuery1.open();
        EXPECT_EQ(store.UniQuery1.fieldInt64("n"), 0);
    } catch (const std::exception &e) {
        error = e.what();
    }
    // Restored before checking, so a failure cannot leave later tests inside the removed folder;
    // catching the exception is what makes that order possible.
    fs::current_path(before);
    EXPECT_EQ(error, "");
}

TEST(StoreOpen, DefaultPathIsBesideTheExecutable)
{
    // Joined without a separator, so ExecutableDirectory must end in one.
    EXPECT_EQ(TDataModule1::defaultDatabasePath(), tulmo::platform::ExecutableDirectory() + "TulmoSrv.db");
}

TEST_F(StoreTest, ConnectionSettingsAreInEffect)
{
    struct Case {
        const char *pragma;
        const char *value;
    };
    // busy_timeout 0 makes a lock conflict fail at once with "database is locked" rather than
    // wait; exclusive locking keeps the file's lock for as long as the connection stays open.
    const Case cases[] = {
        {"journal_mode", "wal"},   {"synchronous", "2"}, // FULL
        {"foreign_keys", "1"},     {"locking_mode", "exclusive"},
        {"read_uncommitted", "0"}, {"busy_timeout", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pragmaText(m_store, c.pragma), c.value) << c.pragma;
}

TEST(StoreLock, OtherReadersAreRefusedWhileTheStoreIsOpen)
{
    // The second round reopens a file that already carries the WAL mark from the first,
    // where the engine would otherwise share the file until the first write.
    TempDir dir;
    const fs::path path = dir.path() / "TulmoSrv.db";
    provision(path);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Scoped to the round: its destruction releases the lock before the next round opens the
        // file again.
        TDataModule1 store;
        store.DataModuleCreate(path.string());
        // Masked to the primary result code in case an extended busy code comes back.
        EXPECT_EQ(readFromSecondConnection(path) & 0xff, SQLITE_BUSY);
#ifndef _WIN32
        // Windows has no fork; the same engine's lock covers other processes there as well.
        EXPECT_EQ(readFromChildProcess(path), SQLITE_BUSY);
#endif
    }
    // Released with the store: the file is readable again.
    EXPECT_EQ(readFromSecondConnection(path), SQLITE_OK);
}

TEST_F(StoreTest, SecondStoreOnTheSameFileFailsWithLockedText)
{
    TDataModule1 second;
    // The first store holds the file's lock, so this opening fails as locked and leaves its own
    // connection closed.
    EXPECT_EQ(errorText([&] { second.DataModuleCreate(m_path.string()); }), "database is locked");
    EXPECT_FALSE(second.UniConnection1.isOpen());
}

TEST_F(StoreTest, BindsByNameAndReadsFieldsByNameInAnyCase)
{
    tulmo::Statement &insert = m_store.UniQuery2;
    insert.close();
    insert.setSql("insert into jobs(id,dateStamp,timeStamp,finId,jobTyp,factorId,jStatus,posBank,posAmount) "
                  "values(:id,:dateStamp,:timeStamp,:finId,:jobTyp,:factorId,:jStatus,:posBank,:posAmount)");
    // Bound in an order unlike the text's, so a positional mix-up shows.
    insert.bindInt32("posAmount", -250000);
    insert.bindInt32("posBank", 3);
    insert.bindInt32("jStatus", 0);
    insert.bindInt32("factorId", 77);
    insert.bindInt32("jobTyp", 0);
    // The largest 32-bit value, to show bindInt32 carries it whole.
    insert.bindInt32("finId", 2147483647);
    insert.bindText("timeStamp", "12:30:05");
    // Non-ASCII UTF-8 text, read back byte for byte below.
    insert.bindText("dateStamp", "۱۴۰۲/۰۱/۰۵");
    insert.bindInt32("id", 1001);
    insert.execute();

    tulmo::Statement &query = m_store.UniQuery1;
    query.close();
    query.setSql("select * from jobs where id = 1001");
    query.open();
    ASSERT_FALSE(query.eof());
    // Field names match whatever their case: ID, jstatus and FINID all find their columns.
    EXPECT_EQ(query.fieldInt64("ID"), 1001);
    EXPECT_EQ(query.fieldInt64("jstatus"), 0);
    EXPECT_EQ(query.fieldInt64("FINID"), 2147483647);
    EXPECT_EQ(query.fieldInt64("posAmount"), -250000);
    EXPECT_EQ(query.fieldInt64("posBank"), 3);
    EXPECT_EQ(query.fieldInt64("factorId"), 77);
    EXPECT_EQ(query.fieldText("DateStamp"), "۱۴۰۲/۰۱/۰۵");
    EXPECT_EQ(query.fieldText("timestamp"), "12:30:05");
    query.next();
    EXPECT_TRUE(query.eof());

    // An unknown field name throws an AgentError, which errorText also checks is of the SQLite
    // class.
    EXPECT_EQ(errorText([&] { (void)query.fieldInt64("nope"); }), "Field 'nope' not found");
}

TEST_F(StoreTest, SixtyFourBitIdSelectsTheRowForUpdateAndDelete)
{
    // 5000000000 - 2^32 = 705032704, so an id cut to 32 bits would reach the second row instead of
    // the first.
    m_store.UniConnection1.exec("insert into jobs(id,jStatus) values(5000000000,0), (705032704,0)");
    tulmo::Statement &command = m_store.UniQuery2;
    command.close();
    command.setSql("update jobs set jStatus = 1 where id=:id");
    command.bindInt64("id", 5000000000);
    command.execute();

    tulmo::Statement &query = m_store.UniQuery1;
    query.close();
    query.setSql("select id,jStatus from jobs order by id");
    query.open();
    EXPECT_EQ(query.fieldInt64("id"), 705032704); // the same low 32 bits, untouched
    EXPECT_EQ(query.fieldInt64("jStatus"), 0);
    query.next();
    EXPECT_EQ(query.fieldInt64("id"), 5000000000);
    EXPECT_EQ(query.fieldInt64("jStatus"), 1);

    command.close();
    command.setSql("delete from jobs where id=:id");
    command.bindInt64("id", 5000000000);
    command.execute();
    query.close();
    query.setSql("select count(*) as n from jobs");
    query.open();
    // Only the other row remains after the delete by the 64-bit id.
    EXPECT_EQ(query.fieldInt64("n"), 1);
}

TEST_F(StoreTest, NullFieldsReadAsZeroAndEmpty)
{
    // Only PrinterName is given: PrintCount stays NULL and ID is assigned by the engine.
    m_store.UniConnection1.exec("insert into Printers(PrinterName) values(NULL)");
    tulmo::Statement &query = m_store.UniQuery1;
    query.setSql("select * from Printers");
    query.open();
    EXPECT_TRUE(query.fieldIsNull("PrinterName"));
    // A NULL text field reads as empty and a NULL number as 0; fieldIsNull is what tells them
    // apart from real values.
    EXPECT_EQ(query.fieldText("PrinterName"), "");
    EXPECT_EQ(query.fieldInt64("PrintCount"), 0);
    EXPECT_FALSE(query.fieldIsNull("ID"));
}

TEST_F(StoreTest, CloseForgetsParametersAndUnknownParametersFail)
{
    tulmo::Statement &command = m_store.UniQuery2;
    command.setSql("insert into Printers(PrinterName,PrintCount) values(:PrinterName,:PrintCount)");
    command.bindText("PrinterName", "Kitchen");
    command.bindInt32("PrintCount", 2);
    command.execute();

    // A previous user's parameters must not leak into the next statement.
    command.close();
    // The delete's only parameter is ID, so the old PrintCount binding has no place to go and must
    // fail.
    command.setSql("delete from Printers where ID=:ID");
    EXPECT_EQ(errorText([&] {
                  command.bindInt32("PrintCount", 2);
                  command.execute();
              }),
              "Parameter 'PrintCount' not found");
}

TEST_F(StoreTest, StatementErrorsCarryTheEngineText)
{
    struct Case {
        const char *sql;
        const char *message;
    };
    // Each message is the engine's own, passed through unchanged; the last one fails on the second
    // row of a single insert.
    const Case cases[] = {
        {"select * from nope", "no such table: nope"},
        {"select nope from Printers", "no such column: nope"},
        {"insert into jobs(id) values(1), (1)", "UNIQUE constraint failed: jobs.id"},
    };
    for (const Case &c : cases) {
        // Closed first so the previous case's failed statement leaves nothing behind.
        m_store.UniQuery2.close();
        m_store.UniQuery2.setSql(c.sql);
        EXPECT_EQ(errorText([&] { m_store.UniQuery2.execute(); }), c.message) << c.sql;
    }
}

TEST_F(StoreTest, PrintersAndprintersAreTheSameTable)
{
    tulmo::Statement &command = m_store.UniQuery2;
    command.close();
    // Written through the lower-case table name and read through Printers below: the engine folds
    // the case.
    command.setSql("insert into printers(PrinterName,PrintCount,PrintFile,PrintName) "
                   "values(:PrinterName,:PrintCount,:PrintFile,:PrintName)");
    command.bindText("PrinterName", "Kitchen");
    command.bindInt32("PrintCount", 2);
    // An empty string is stored as text, not NULL, as the check on PrintFile shows.
    command.bindText("PrintFile", "");
    command.bindText("PrintName", "آشپزخانه");
    command.execute();

    tulmo::Statement &query = m_store.UniQuery1;
    query.close();
    query.setSql("select * from Printers");
    query.open();
    ASSERT_FALSE(query.eof());
    EXPECT_EQ(query.fieldText("PrinterName"), "Kitchen");
    EXPECT_EQ(query.fieldText("PrintName"), "آشپزخانه");
    EXPECT_FALSE(query.fieldIsNull("PrintFile"));
}

TEST_F(StoreTest, PrinterIdsKeepGrowingAfterTheNewestIsDeleted)
{
    tulmo::Statement &command = m_store.UniQuery2;
    // A, B and C get IDs 1, 2 and 3.
    for (const char *name : {"A", "B", "C"}) {
        command.close();
        command.setSql("insert into printers(PrinterName) values(:PrinterName)");
        command.bindText("PrinterName", name);
        command.execute();
    }
    command.close();
    command.setSql("delete from printers where ID=:ID");
    command.bindInt32("ID", 3);
    command.execute();
    command.close();
    // D gets 4, not 3: the table must remember the largest ID ever used, as AUTOINCREMENT does,
    // rather than reuse the freed one.
    command.setSql("insert into printers(PrinterName) values(:PrinterName)");
    command.bindText("PrinterName", "D");
    command.execute();

    tulmo::Statement &query = m_store.UniQuery1;
    query.close();
    query.setSql("select * from Printers order by ID desc");
    query.open();
    std::vector<std::pair<int64_t, std::string>> rows;
    for (; !query.eof(); query.next())
        rows.emplace_back(query.fieldInt64("ID"), query.fieldText("PrinterName"));
    const std::vector<std::pair<int64_t, std::string>> expected{{4, "D"}, {2, "B"}, {1, "A"}};
    EXPECT_EQ(rows, expected);
}

TEST_F(StoreTest, AnOpenedCursorStaysUntilItsNextUserClosesIt)
{
    m_store.UniConnection1.exec("insert into Printers(PrinterName) values('A'), ('B')");
    // UniQuery2 holds the cursor while UniQuery1 runs the update below on the same connection.
    tulmo::Statement &query = m_store.UniQuery2;
    query.setSql("select * from Printers order by ID");
    query.open();
    // Another statement runs in between, as the dispatch does while walking the rows.
    m_store.UniQuery1.setSql("update jobs set jStatus = 1 where id=:id");
    m_store.UniQuery1.bindInt64("id", 1);
    m_store.UniQuery1.execute();
    EXPECT_TRUE(query.isOpen());
    EXPECT_EQ(query.fieldText("PrinterName"), "A");
    query.next();
    EXPECT_EQ(query.fieldText("PrinterName"), "B");
    query.close();
    EXPECT_FALSE(query.isOpen());
    // A closed statement reads as being at its end.
    EXPECT_TRUE(query.eof());
}

TEST(StoreOpen, AStoreWithoutPrintRecordsGetsTheirTableAndKeepsItsRows)
{
    TempDir dir;
    const fs::path path = dir.path() / "TulmoSrv.db";
    // Only jobs and Printers exist: opening adds an empty job_prints and leaves the jobs row as it
    // was.
    writeDatabase(path,
                  "CREATE TABLE jobs (id INTEGER PRIMARY KEY, dateStamp TEXT, timeStamp TEXT, finId INTEGER,"
                  " jobTyp INTEGER, factorId INTEGER, jStatus INTEGER, posBank INTEGER, posAmount INTEGER);" +
                      std::string(kPrinters) + "insert into jobs(id,jStatus) values(5,0);");
    TDataModule1 store;
    store.DataModuleCreate(path.string());
    store.UniQuery1.setSql("select count(*) as n from job_prints");
    store.UniQuery1.open();
    EXPECT_EQ(store.UniQuery1.fieldInt64("n"), 0);
    store.UniQuery1.setSql("select jStatus from jobs where id=5");
    store.UniQuery1.open();
    EXPECT_EQ(store.UniQuery1.fieldInt64("jStatus"), 0);
}

// A store of the version before spooled prints were noted: print records, no spooled_prints.
TEST(StoreOpen, AStoreWithoutSpooledPrintNotesGetsTheirTableAndKeepsItsRows)
{
    TempDir dir;
    const fs::path path = dir.path() / "TulmoSrv.db";
    writeDatabase(path,
                  "CREATE TABLE jobs (id INTEGER PRIMARY KEY, dateStamp TEXT, timeStamp TEXT, finId INTEGER,"
                  " jobTyp INTEGER, factorId INTEGER, jStatus INTEGER, posBank INTEGER, posAmount INTEGER);" +
                      std::string(kPrinters) + tulmo::kJobPrintsTableSql +
                      ";insert into jobs(id,jStatus) values(5,0);"
                      "insert into job_prints(job_id,printer) values(5,'route:1');");
    TDataModule1 store;
    store.DataModuleCreate(path.string());
    EXPECT_EQ(tulmo::PrintedOn(store, 5), std::set<std::string>{"route:1"});
    EXPECT_TRUE(tulmo::SpooledPrintsOf(store, 5).empty());
    // The added table takes a note at once, and the older print record and job row stay as they
    // were.
    tulmo::NoteSpooledPrint(store, 5, "route:2", {"Kitchen", 17, "tulmo_print_a.pdf"});
    EXPECT_EQ(tulmo::SpooledPrintsOf(store, 5).size(), 1u);
    store.UniQuery1.setSql("select jStatus from jobs where id=5");
    store.UniQuery1.open();
    EXPECT_EQ(store.UniQuery1.fieldInt64("jStatus"), 0);
}

// A note lives from CUPS accepting a print until the print is recorded, fails, or its job goes;
// a record that the store refuses keeps the note, so a restart still asks CUPS.
TEST_F(StoreTest, SpooledPrintNotesGoWithTheRecordTheFailureOrTheJob)
{
    using tulmo::SpooledPrint;
    // Collects a job's notes as route to queue and job id, checking on the way that each note's
    // document follows the doc-<job id> naming used below.
    const auto notes = [&](int64_t job) {
        std::map<std::string, std::pair<std::string, int>> found;
        for (const auto &[key, print] : tulmo::SpooledPrintsOf(m_store, job)) {
            EXPECT_EQ(print.document, "doc-" + std::to_string(print.jobId));
            found[key] = {print.queue, print.jobId};
        }
        return found;
    };
    using Notes = std::map<std::string, std::pair<std::string, int>>;
    m_store.UniConnection1.exec("insert into jobs(id,jStatus) values(7,0),(8,0)");
    tulmo::NoteSpooledPrint(m_store, 7, "route:1", SpooledPrint{"Kitchen", 3, "doc-3"});
    // The same job and route again: only this newer note, job 4, remains.
    tulmo::NoteSpooledPrint(m_store, 7, "route:1", SpooledPrint{"Kitchen", 4, "doc-4"}); // a newer attempt
    tulmo::NoteSpooledPrint(m_store, 7, "route:2", SpooledPrint{"Counter", 5, "doc-5"});
    tulmo::NoteSpooledPrint(m_store, 8, "default", SpooledPrint{"Counter", 6, "doc-6"});
    EXPECT_EQ(notes(7), (Notes{{"route:1", {"Kitchen", 4}}, {"route:2", {"Counter", 5}}}));

    // The store refuses the record: neither the record nor the note's removal happens.
    m_store.UniConnection1.exec("create trigger refuse before insert on job_prints begin "
                                "select raise(abort, 'disk full'); end");
    EXPECT_EQ(errorText([&] { tulmo::RecordPrinted(m_store, 7, "route:1"); }), "disk full");
    EXPECT_TRUE(tulmo::PrintedOn(m_store, 7).empty());
    EXPECT_EQ(notes(7).size(), 2u);
    m_store.UniConnection1.exec("drop trigger refuse");

    // Recording route:1 removes its note; route:2's stays until it is forgotten.
    tulmo::RecordPrinted(m_store, 7, "route:1");
    EXPECT_EQ(tulmo::PrintedOn(m_store, 7), std::set<std::string>{"route:1"});
    EXPECT_EQ(notes(7), (Notes{{"route:2", {"Counter", 5}}}));
    tulmo::ForgetSpooledPrint(m_store, 7, "route:2");
    EXPECT_TRUE(notes(7).empty());

    tulmo::NoteSpooledPrint(m_store, 7, "route:2", SpooledPrint{"Counter", 9, "doc-9"});
    // Deleting the job takes its notes with it; job 8's note is untouched.
    tulmo::DeleteJob(m_store, 7);
    EXPECT_TRUE(notes(7).empty());
    EXPECT_EQ(notes(8), (Notes{{"default", {"Counter", 6}}}));
}

// The count of jobs printed today is read back after a restart (the store opened again), and a
// new day starts from nothing with the old day's row gone.
TEST_F(StoreTest, TheDaysPrintedCountOutlivesARestartAndANewDayStartsAtZero)
{
    // A day with no row counts 0.
    EXPECT_EQ(tulmo::PrintedOnDay(m_store, 20240501), 0);
    for (int i = 0; i < 8; ++i)
        tulmo::CountPrinted(m_store, 20240501);
    // Closing releases the exclusive lock; without it the second opening would fail as locked.
    m_store.UniConnection1.close();

    TDataModule1 reopened;
    reopened.DataModuleCreate(m_path.string());
    EXPECT_EQ(tulmo::PrintedOnDay(reopened, 20240501), 8);
    tulmo::CountPrinted(reopened, 20240501);
    EXPECT_EQ(tulmo::PrintedOnDay(reopened, 20240501), 9);

    // Counting a new day removes the older day's row, so that day now reads 0 and the table holds
    // one row.
    tulmo::CountPrinted(reopened, 20240502);
    EXPECT_EQ(tulmo::PrintedOnDay(reopened, 20240502), 1);
    EXPECT_EQ(tulmo::PrintedOnDay(reopened, 20240501), 0);
    tulmo::Statement rows(reopened.UniConnection1);
    rows.setSql("select count(*) as n from printed_days");
    rows.open();
    EXPECT_EQ(rows.fieldInt64("n"), 1);
}

// A store of the version before the day's count was kept: it gets the table, keeps its rows,
// and counts from there.
TEST(StoreOpen, AStoreWithoutTheDaysCountGetsItsTableAndKeepsItsRows)
{
    TempDir dir;
    const fs::path path = dir.path() / "TulmoSrv.db";
    writeDatabase(
        path, "CREATE TABLE jobs (id INTEGER PRIMARY KEY, dateStamp TEXT, timeStamp TEXT, finId INTEGER,"
              " jobTyp INTEGER, factorId INTEGER, jStatus INTEGER, posBank INTEGER, posAmount INTEGER);" +
                  std::string(kPrinters) + tulmo::kJobPrintsTableSql + ";" + tulmo::kSpooledPrintsTableSql +
                  ";insert into jobs(id,jStatus) values(5,0);"
                  "insert into job_prints(job_id,printer) values(5,'route:1');");
    TDataModule1 store;
    // Opening adds the missing day table without touching the job or its print record.
    store.DataModuleCreate(path.string());
    EXPECT_EQ(tulmo::PrintedOnDay(store, 20240501), 0);
    tulmo::CountPrinted(store, 20240501);
    EXPECT_EQ(tulmo::PrintedOnDay(store, 20240501), 1);
    EXPECT_EQ(tulmo::PrintedOn(store, 5), std::set<std::string>{"route:1"});
}

// A store whose notes of spooled prints have no count of reprints: its notes stay, at 0, and a
// new note keeps its count.
TEST(StoreOpen, NotesMadeBeforeTheCountOfReprintsKeepTheirRowsAtZero)
{
    TempDir dir;
    const fs::path path = dir.path() / "TulmoSrv.db";
    // spooled_prints here lacks the reprint count column, which opening must add.
    writeDatabase(
        path, "CREATE TABLE jobs (id INTEGER PRIMARY KEY, dateStamp TEXT, timeStamp TEXT, finId INTEGER,"
              " jobTyp INTEGER, factorId INTEGER, jStatus INTEGER, posBank INTEGER, posAmount INTEGER);" +
                  std::string(kPrinters) + tulmo::kJobPrintsTableSql +
                  ";CREATE TABLE spooled_prints (job_id INTEGER NOT NULL, printer TEXT NOT NULL, "
                  "queue TEXT NOT NULL, spool_job INTEGER NOT NULL, document TEXT NOT NULL, "
                  "submitted_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (job_id, printer));"
                  "insert into jobs(id,jStatus) values(5,0);"
                  "insert into spooled_prints(job_id,printer,queue,spool_job,document) "
                  "values(5,'route:1','Kitchen',12,'a.pdf');");
    TDataModule1 store;
    store.DataModuleCreate(path.string());
    auto notes = tulmo::SpooledPrintsOf(store, 5);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes["route:1"].jobId, 12);
    // The added column reads 0 for a note written before it existed.
    EXPECT_EQ(notes["route:1"].unknownReprints, 0);
    // The fourth field of SpooledPrint is the reprint count, kept as given.
    tulmo::NoteSpooledPrint(store, 5, "route:2", tulmo::SpooledPrint{"Counter", 13, "b.pdf", 1});
    notes = tulmo::SpooledPrintsOf(store, 5);
    EXPECT_EQ(notes["route:2"].unknownReprints, 1);
    EXPECT_EQ(notes["route:1"].document, "a.pdf");
}

TEST_F(StoreTest, AConfirmedJobGoesWithItsRecordsAndIsRememberedByItsFirstTime)
{
    m_store.UniConnection1.exec(
        "insert into jobs(id,jStatus) values(7,1); insert into jobs(id,jStatus) values(8,0)");
    // Job 7 carries a print record, which the deletion must take with it.
    tulmo::RecordPrinted(m_store, 7, "route:1");
    // Deletes job 7 and notes its confirmation at 1000; a limit of 0 forgets no earlier note.
    tulmo::DeleteConfirmedJob(m_store, 7, 1000, 0);
    EXPECT_FALSE(tulmo::FindJob(m_store, 7));
    EXPECT_TRUE(tulmo::PrintedOn(m_store, 7).empty());
    EXPECT_EQ(tulmo::ConfirmedAt(m_store, 7), 1000);
    // Confirmed again (a lagging listing): the first time stays.
    tulmo::DeleteConfirmedJob(m_store, 7, 5000, 0);
    EXPECT_EQ(tulmo::ConfirmedAt(m_store, 7), 1000);
    // The next confirmation forgets those from before its limit.
    tulmo::DeleteConfirmedJob(m_store, 8, 9000, 2000);
    EXPECT_FALSE(tulmo::ConfirmedAt(m_store, 7));
    EXPECT_EQ(tulmo::ConfirmedAt(m_store, 8), 9000);

    // A store that refuses the note keeps the job's row: the job is not lost to a lagging listing.
    m_store.UniConnection1.exec("insert into jobs(id,jStatus) values(9,1)");
    m_store.UniConnection1.exec("create trigger refuse before insert on confirmed_jobs begin "
                                "select raise(abort, 'disk full'); end");
    // The refused note makes the whole call throw; the job row stays and no time is noted, so the
    // deletion and the note stand or fall together.
    EXPECT_THROW(tulmo::DeleteConfirmedJob(m_store, 9, 9500, 0), AgentError);
    EXPECT_TRUE(tulmo::FindJob(m_store, 9));
    EXPECT_FALSE(tulmo::ConfirmedAt(m_store, 9));
}
