// A store that opens but could never hold a job ends the program at start-up with the database
// message, before any job is taken.
#include "tests/e2e/agent_harness.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

namespace tulmo::e2e {
namespace {

// One broken store per case: name labels the test, schema is run into an empty file to build the
// store, and reason is the text the agent must report.
struct BadStore {
    const char *name;
    const char *schema; // nullptr: a file of zero bytes
    const char *reason; // the text after the message's carriage return
};

// gtest uses this overload to print the parameter, so a failing case is shown by its name rather
// than as raw bytes.
void PrintTo(const BadStore &bad, std::ostream *out)
{
    *out << bad.name;
}

class StoreCheckE2e : public ::testing::TestWithParam<BadStore> {};

TEST_P(StoreCheckE2e, EndsTheProgramWithTheDatabaseMessage)
{
    const BadStore &bad = GetParam();
    fake::FakeService service(QuickService());
    service.start();
    service.addJob({.id = 1, .factorId = 2});
    AgentSandbox sandbox;
    sandbox.writeConfig(service);
    // Replaces the sandbox's database with a file of zero bytes; cases with a schema build their
    // tables on top of it.
    std::filesystem::remove(sandbox.databasePath());
    std::ofstream(sandbox.databasePath()).close();
    if (bad.schema) {
        sqlite3 *db = nullptr;
        // sqlite3_open accepts the zero-byte file as an empty database, and exec then creates only
        // the tables the schema lists.
        ASSERT_EQ(sqlite3_open(sandbox.databasePath().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, bad.schema, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    auto agent = sandbox.start();
    ASSERT_TRUE(agent->waitForExit(20s)) << agent->output();
    EXPECT_EQ(agent->exitCode(), 0);
    // The database message and its reason must be joined by a carriage return and appear on
    // exactly one line.
    EXPECT_EQ(
        CountLines(agent->output(), std::string("Message: خطا در اتصال به بانک اطلاعاتی\r") + bad.reason), 1)
        << agent->output();
    EXPECT_EQ(agent->output().find("Question: "), std::string::npos) << agent->output();
    EXPECT_EQ(DownloadsOf(service, 2), 0);
    EXPECT_TRUE(sandbox.printCalls().empty());
}

// Each case's name becomes the test's suffix, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Startup, StoreCheckE2e,
    ::testing::Values(
        BadStore{"ZeroBytes", nullptr, "missing table jobs"},
        BadStore{"NoJobsTable", "CREATE TABLE Printers (ID, PrinterName, PrintCount, PrintFile, PrintName);",
                 "missing table jobs"},
        BadStore{"JobsWithoutJStatus",
                 "CREATE TABLE jobs (id, dateStamp, timeStamp, finId, jobTyp, factorId, posBank, posAmount);"
                 "CREATE TABLE Printers (ID, PrinterName, PrintCount, PrintFile, PrintName);",
                 "missing column jobs.jStatus"}),
    [](const ::testing::TestParamInfo<BadStore> &testCase) { return testCase.param.name; });

} // namespace
} // namespace tulmo::e2e
