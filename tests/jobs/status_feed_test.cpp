// What the pipeline tells the status: each print's start and end with the printer failing until
// it prints again, the jobs waiting on each printer as the store has them, the jobs printed,
// the store's write trouble, and the cloud's state from each poll's end.
#include "app/core/agent_core.h"
#include "jobs/store/printed_days.h"
#include "jobs/store/status_counts.h"
#include "platform/agent_error.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_store.h"
#include "tests/support/test_queue.h"
#include "tests/support/test_steps.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <stdexcept>

using namespace tulmo;

namespace {

class StatusFeedTest : public ::testing::Test, public InvoicePrinter, public ConfirmationService {
protected:
    StatusFeedTest()
        : core(AgentCore::Deps{db.store, queue, log, timer, *this, [] { return true; }, this, &steps, &status,
                               [this](const std::string &printer) { checked.push_back(printer); }})
    {
        core.client.cipherKey = "kotulkotul";
        core.client.printPageUrl = "https://print.example/factors/print";
        core.jobs().storeOpened();
        queue->runPending();
        db.exec(
            "insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values('Counter',1,'','a')");
        db.exec(
            "insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values('Kitchen',1,'','b')");
    }
    bool DownloadAndPrintPDF(const std::string &, const std::string &printer, const std::string &) override
    {
        if (printer == throwingPrinter)
            throw std::runtime_error("download failed");
        const auto it = printerWorks.find(printer);
        return it == printerWorks.end() || it->second;
    }
    bool sendPrintConfirmation(int64_t) override { return true; }

    void take(int id, uint64_t pollNumber = 1)
    {
        std::shared_ptr<const JsonValue> reply = ParseJsonReply(
            R"([{"id":)" + std::to_string(id) + R"(,"jobTyp":0,"finId":1,"factorId":2,"jStatus":0}])");
        core.jobs().takeReply(pollNumber, reply);
        queue->runPending();
    }
    void refreshCounts()
    {
        const StatusCounts counts = ReadStatusCounts(db.store);
        status.setRoutes(counts.routes);
        status.jobsWaiting(counts.waiting, counts.perPrinter);
    }

    test::TempStore db;
    test::RecordingLog log;
    test::FakeTimer timer;
    std::shared_ptr<test::TestQueue> queue = std::make_shared<test::TestQueue>();
    test::TestSteps steps;
    std::map<std::string, bool> printerWorks;
    std::string throwingPrinter;
    std::vector<std::string> checked;
    AgentStatus status;
    AgentCore core;
};

} // namespace

TEST_F(StatusFeedTest, AKitchenPrinterThatFailsStaysFailingAndItsJobWaitsUntilItPrints)
{
    status.serviceSwitched(true);
    printerWorks["Kitchen"] = false;
    take(7);
    refreshCounts();
    StatusSnapshot s = status.snapshot();
    ASSERT_EQ(s.printers.size(), 2u);
    EXPECT_EQ(s.printers[0].state, PrinterState::Ready);
    EXPECT_EQ(s.printers[1].state, PrinterState::Failing);
    EXPECT_EQ(s.printers[1].reason.kind, StatusReason::PrintFailed);
    EXPECT_EQ(checked, (std::vector<std::string>{"Kitchen"})); // the print system is asked why
    EXPECT_EQ(s.jobsWaiting, 1);
    EXPECT_EQ(s.printers[0].waiting, 0); // printed there already
    EXPECT_EQ(s.printers[1].waiting, 1);
    EXPECT_EQ(s.printedToday, 0);

    printerWorks["Kitchen"] = true;
    // Listed again by a later poll (polls are counted when they start).
    while (core.poll().pollsStarted() < 2)
        core.poll().TimerPollTimer();
    take(7, 2);
    refreshCounts();
    status.pollAnswered(); // those polls had no service to reach; the cloud is not under test here
    s = status.snapshot();
    EXPECT_EQ(s.printers[1].state, PrinterState::Ready);
    EXPECT_EQ(s.jobsWaiting, 0);
    EXPECT_EQ(s.printers[1].waiting, 0);
    EXPECT_EQ(s.printedToday, 1);
    EXPECT_EQ(s.health, Health::Good);
}

// Each job printed everywhere is counted in the store for the day, and an opening of the store
// starts from that count: "printed today" survives a restart.
TEST_F(StatusFeedTest, JobsPrintedAreCountedInTheStoreForTheDay)
{
    CountPrinted(db.store, status.today());
    CountPrinted(db.store, status.today());
    core.storeOpened();
    EXPECT_EQ(status.snapshot().printedToday, 2);
    take(7);
    EXPECT_EQ(status.snapshot().printedToday, 3);
    EXPECT_EQ(PrintedOnDay(db.store, status.today()), 3);
    printerWorks["Kitchen"] = false; // a job not printed everywhere is not counted
    take(8);
    EXPECT_EQ(PrintedOnDay(db.store, status.today()), 3);
}

// The printer shows as printing from the print step's start until its end is handed back.
TEST_F(StatusFeedTest, APrinterIsPrintingWhileItsStepIsUnderWay)
{
    db.exec("delete from Printers where PrinterName='Counter'");
    refreshCounts();
    status.serviceSwitched(true);
    status.pollAnswered();
    steps.hold = true;
    take(8);
    ASSERT_EQ(status.snapshot().printers.size(), 1u);
    EXPECT_EQ(status.snapshot().printers[0].state, PrinterState::Printing);
    EXPECT_EQ(status.snapshot().health, Health::Busy);
    steps.runHeld();
    queue->runPending();
    EXPECT_EQ(status.snapshot().printers[0].state, PrinterState::Ready);
    EXPECT_EQ(status.snapshot().printedToday, 1);
}

// A print whose step ended in an error (the download failed) leaves the printer failing too.
TEST_F(StatusFeedTest, APrintThatEndsInAnErrorLeavesThePrinterFailing)
{
    throwingPrinter = "Kitchen";
    EXPECT_THROW(take(9), std::runtime_error); // shown in the error box
    refreshCounts();
    const StatusSnapshot s = status.snapshot();
    ASSERT_EQ(s.printers.size(), 2u);
    EXPECT_EQ(s.printers[0].state, PrinterState::Ready);
    EXPECT_EQ(s.printers[1].state, PrinterState::Failing);
    EXPECT_EQ(s.printedToday, 0);
    EXPECT_EQ(checked, (std::vector<std::string>{"Kitchen"}));
}

// The disk fills while Kitchen prints: both prints stand, their records wait in memory, and the
// store shows as not saving (the printers as ready) until a later listing writes them.
TEST_F(StatusFeedTest, AStoreThatCannotRecordThePrintsShowsUntilTheyAreSaved)
{
    refreshCounts();
    status.serviceSwitched(true);
    status.pollAnswered();
    steps.hold = true;
    take(10);
    db.fillDisk();
    while (steps.runNext())
        queue->runPending();
    StatusSnapshot s = status.snapshot();
    EXPECT_FALSE(s.store.saving);
    EXPECT_EQ(s.store.reason.kind, StatusReason::DiskFull);
    EXPECT_EQ(s.store.reason.detail, "database or disk is full");
    EXPECT_EQ(s.store.keptPrints, 2);
    EXPECT_EQ(s.health, Health::Bad);
    ASSERT_EQ(s.printers.size(), 2u);
    EXPECT_EQ(s.printers[0].state, PrinterState::Ready);
    EXPECT_EQ(s.printers[1].state, PrinterState::Ready);
    const int64_t since = s.store.sinceMs;

    // Listed again while the disk stays full: the retry fails, the trouble keeps its start.
    steps.hold = false;
    take(10, 2);
    s = status.snapshot();
    EXPECT_FALSE(s.store.saving);
    EXPECT_EQ(s.store.sinceMs, since);
    EXPECT_EQ(s.store.keptPrints, 2);

    db.freeDisk();
    take(10, 3);
    s = status.snapshot();
    EXPECT_TRUE(s.store.saving);
    EXPECT_EQ(s.store.keptPrints, 0);
    EXPECT_EQ(s.printedToday, 1);
    EXPECT_EQ(s.health, Health::Good);
}

// A write that ends its job (here the job's own row, into a store that takes no writes) shows
// too, and the next write that commits clears it.
TEST_F(StatusFeedTest, AStoreThatTakesNoNewJobShowsUntilAWriteCommits)
{
    status.serviceSwitched(true);
    status.pollAnswered();
    db.exec("PRAGMA query_only = 1");
    EXPECT_THROW(take(11), AgentError); // shown in the error box
    StatusSnapshot s = status.snapshot();
    EXPECT_FALSE(s.store.saving);
    EXPECT_EQ(s.store.reason.kind, StatusReason::ReadOnly);
    EXPECT_EQ(s.store.keptPrints, 0);
    EXPECT_EQ(s.health, Health::Bad);

    db.exec("PRAGMA query_only = 0");
    take(11, 2);
    s = status.snapshot();
    EXPECT_TRUE(s.store.saving);
    EXPECT_EQ(s.printedToday, 1);
    EXPECT_EQ(s.health, Health::Good);
}

TEST_F(StatusFeedTest, EachPollsEndSaysHowTheCloudIs)
{
    const struct {
        long httpStatus;
        const char *error;
        bool answering;
        StatusReason kind;
    } cases[] = {
        {200, "", true, StatusReason::None},
        {503, "", false, StatusReason::HttpStatus},
        {401, "", false, StatusReason::TokenRefused},
        {0, "Couldn't connect to server", false, StatusReason::Network},
        {200, "", true, StatusReason::None},
    };
    for (const auto &c : cases) {
        if (c.httpStatus == 0)
            core.poll().handleNetworkError(c.error);
        else
            core.poll().handleReply(1, c.httpStatus, "[]");
        const CloudStatus cloud = status.snapshot().cloud;
        EXPECT_EQ(cloud.answering, c.answering) << c.httpStatus;
        EXPECT_EQ(cloud.reason.kind, c.kind) << c.httpStatus;
    }
}
