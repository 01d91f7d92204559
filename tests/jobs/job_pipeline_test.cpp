// The job pipeline on a real store, with a recording printer and confirmation: what is stored,
// printed, marked and confirmed for each kind of listing, and how the steps follow each other.
#include "app/core/agent_core.h"
#include "platform/agent_error.h"
#include "platform/time_scale.h"
#include "tests/support/recording_log.h"
#include "tests/support/temp_store.h"
#include "tests/support/test_queue.h"
#include "tests/support/test_steps.h"
#include "token/invoice_token.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

using namespace tulmo;
using namespace std::chrono_literals;

namespace {

struct PrintCall {
    std::string url;
    std::string printer;
    std::string copies;
};

class JobPipelineTest : public ::testing::Test, public InvoicePrinter, public ConfirmationService {
protected:
    JobPipelineTest()
        : core(AgentCore::Deps{db.store, queue, log, timer, *this, [] { return false; }, this, &steps}),
          jobs(core.jobs())
    {
        core.client.tulmoId = 12;
        core.client.reportId = 9;
        core.client.cipherKey = "kotulkotul";
        core.client.printPageUrl = "https://print.example/factors/print";
        jobs.setClock([this] { return now; });
        jobs.setWallClock([this] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
        });
        jobs.storeOpened();
        queue->runPending();
    }

    bool DownloadAndPrintPDF(const std::string &url, const std::string &printer,
                             const std::string &copies) override
    {
        prints.push_back({url, printer, copies});
        auto it = printerWorks.find(printer);
        return it == printerWorks.end() ? true : it->second;
    }
    // A print on a spooling system: a route without an earlier print has its new one accepted,
    // and a failed one ended unprinted unless the system could not say so. What is handed back
    // is taken meanwhile, as the worker's wait lets it be.
    RouteAttempt printRoute(const std::string &url, const std::string &printer, const std::string &copies,
                            const std::optional<SpooledPrint> &earlier, SpoolNotes &notes) override
    {
        if (!spooling)
            return {DownloadAndPrintPDF(url, printer, copies) ? RoutePrint::Printed : RoutePrint::Failed, true};
        earlierPrints.push_back(earlier ? earlier->queue + "-" + std::to_string(earlier->jobId) : "");
        // A queue that can't print keeps the ticket: a new one is accepted and left there, one
        // noted earlier is only asked about; once the queue prints, the earlier one came out.
        if (holding.contains(printer)) {
            if (!earlier) {
                notes.accepted(SpooledPrint{printer, ++spoolIds, "doc-" + std::to_string(spoolIds)});
                queue->runPending();
                held.push_back({url, printer, copies});
            }
            return {RoutePrint::Held, !earlier};
        }
        if (earlier && std::erase_if(held, [&](const PrintCall &p) { return p.url == url && p.printer == printer; })) {
            prints.push_back({url, printer, copies});
            return {RoutePrint::Printed, false};
        }
        if (!earlier) {
            notes.accepted(SpooledPrint{printer, ++spoolIds, "doc-" + std::to_string(spoolIds)});
            queue->runPending();
            notedWhilePrinting.push_back(
                db.queryInt("select spool_job from spooled_prints where queue='" + printer + "'"));
        }
        const bool printed = DownloadAndPrintPDF(url, printer, copies);
        if (!printed && failureIsKnown) {
            notes.ended();
            queue->runPending();
        }
        return {printed ? RoutePrint::Printed : RoutePrint::Failed, true};
    }
    bool sendPrintConfirmation(int64_t id) override
    {
        confirmations.push_back(id);
        return confirmAccepted;
    }

    // One reply listing these job objects; an error that ends a job is raised here.
    void takeAll(const std::vector<std::string> &objects, uint64_t pollNumber = 1)
    {
        std::string array = "[";
        for (const std::string &object : objects)
            array += (array.size() > 1 ? "," : "") + object;
        std::shared_ptr<const JsonValue> reply = ParseJsonReply(array + "]");
        ASSERT_TRUE(reply);
        jobs.takeReply(pollNumber, reply);
        queue->runPending();
    }
    void take(const std::string &object, uint64_t pollNumber = 1) { takeAll({object}, pollNumber); }
    // Polls are counted when they start; with no service address each one fails at once.
    void startPollsUntil(uint64_t count)
    {
        while (core.poll().pollsStarted() < count)
            core.poll().TimerPollTimer();
    }
    int64_t status(int64_t id)
    {
        return db.queryInt("select jStatus from jobs where id=" + std::to_string(id));
    }
    void addPrinter(const std::string &name, int copies)
    {
        db.exec("insert into Printers(PrinterName,PrintCount,PrintFile,PrintName) values('" + name + "'," +
                std::to_string(copies) + ",'','label')");
    }
    std::vector<std::string> resultLines() const
    {
        std::vector<std::string> results;
        for (const std::string &line : log.lines())
            if (line.rfind("DownloadAndPrintPDF> ", 0) == 0)
                results.push_back(line);
        return results;
    }

    test::TempStore db;
    test::RecordingLog log;
    test::FakeTimer timer;
    std::shared_ptr<test::TestQueue> queue = std::make_shared<test::TestQueue>();
    test::TestSteps steps;
    std::vector<PrintCall> prints;
    std::vector<int64_t> confirmations;
    std::map<std::string, bool> printerWorks;
    std::vector<std::string> earlierPrints; // "queue-id" per print, "" when there was none
    std::vector<int64_t> notedWhilePrinting;
    int spoolIds = 40;
    std::set<std::string> holding;   // queues that keep their tickets without printing them
    std::vector<PrintCall> held;     // tickets such queues keep
    bool spooling = false;
    bool failureIsKnown = true;
    bool confirmAccepted = true;
    std::chrono::steady_clock::time_point now{};
    AgentCore core;
    JobPipeline &jobs;
};

} // namespace

TEST_F(JobPipelineTest, NewJobIsStoredPrintedOnTheDefaultPrinterMarkedAndConfirmed)
{
    confirmAccepted = false; // keep the row to look at it
    take(R"({"id":7,"jobTyp":0,"finId":678,"factorId":345,"dateStamp":"1403/05/01","timeStamp":"10:20",)"
         R"("jStatus":0,"posBank":3,"posAmount":125000})");
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].printer, "");
    EXPECT_EQ(prints[0].copies, "1");
    const std::string prefix = "https://print.example/factors/print?token=";
    ASSERT_EQ(prints[0].url.rfind(prefix, 0), 0u);
    ASSERT_EQ(prints[0].url.substr(prints[0].url.size() - 6), "&typ=1");
    const std::string token = prints[0].url.substr(prefix.size(), prints[0].url.size() - prefix.size() - 6);
    EXPECT_EQ(ReadInvoiceToken(token, "kotulkotul"), "12_1_345_678_9");
    EXPECT_TRUE(steps.pauses.empty()); // no pause without routed printers
    EXPECT_EQ(status(7), 1);
    EXPECT_EQ(confirmations, (std::vector<int64_t>{7}));
    EXPECT_EQ(db.queryInt("select posAmount from jobs where id=7"), 125000);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"runSrvTask", "GoToPrint"}));
}

TEST_F(JobPipelineTest, ConfirmedJobRowIsDeleted)
{
    take(R"({"id":8})");
    EXPECT_EQ(status(8), -1);
    EXPECT_EQ(confirmations, (std::vector<int64_t>{8}));
}

TEST_F(JobPipelineTest, OtherJobTypesAreIgnored)
{
    take(R"({"id":9,"jobTyp":1})");
    EXPECT_TRUE(prints.empty());
    EXPECT_EQ(status(9), -1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"runSrvTask"}));
}

TEST_F(JobPipelineTest, StoredJobsByStatus)
{
    struct Case {
        int storedStatus;
        int listedStatus;
        size_t prints;
        size_t confirmations;
    };
    // Status 0 prints again; status 1 listed as unprinted is confirmed again only when this agent
    // printed it (TheDefaultPrinterIsRecordedUnderItsOwnKey), never reprinted; any other
    // combination is left alone.
    const Case cases[] = {{0, 0, 1, 1}, {1, 0, 0, 0}, {1, 1, 0, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}};
    int64_t id = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.storedStatus * 10 + c.listedStatus);
        ++id;
        prints.clear();
        confirmations.clear();
        confirmAccepted = false;
        db.exec("insert into jobs(id,dateStamp,jStatus) values(" + std::to_string(id) + ",'first'," +
                std::to_string(c.storedStatus) + ")");
        take(R"({"id":)" + std::to_string(id) + R"(,"dateStamp":"second","jStatus":)" +
             std::to_string(c.listedStatus) + "}");
        EXPECT_EQ(prints.size(), c.prints);
        EXPECT_EQ(confirmations.size(), c.confirmations);
        EXPECT_EQ(db.queryInt("select count(*) from jobs where id=" + std::to_string(id) +
                              " and dateStamp='first'"),
                  1);
    }
}

TEST_F(JobPipelineTest, NewJobSentWithStatusOneIsPrintedOnceAndNotRetried)
{
    printerWorks[""] = false;
    take(R"({"id":11,"jStatus":1})");
    take(R"({"id":11,"jStatus":1})");
    EXPECT_EQ(prints.size(), 1u);
    EXPECT_EQ(status(11), 1);
    EXPECT_TRUE(confirmations.empty());
}

TEST_F(JobPipelineTest, IdReadAsTextOrRaising)
{
    take(R"({"id":"42"})");
    EXPECT_EQ(confirmations, (std::vector<int64_t>{42}));
    EXPECT_THROW(take(R"({"id":4.2})"), AgentError);
    EXPECT_EQ(db.queryInt("select count(*) from jobs"), 0);
}

TEST_F(JobPipelineTest, EveryRoutedPrinterMustPrint)
{
    addPrinter("Kitchen", 3);
    addPrinter("Counter", 0);
    struct Case {
        bool kitchen;
        bool counter;
        std::vector<std::string> results;
        bool printed;
    };
    const Case cases[] = {{false, true, {"DownloadAndPrintPDF> 0", "DownloadAndPrintPDF> -1"}, false},
                          {true, false, {"DownloadAndPrintPDF> -1", "DownloadAndPrintPDF> 0"}, false},
                          {true, true, {"DownloadAndPrintPDF> -1", "DownloadAndPrintPDF> -1"}, true}};
    int64_t id = 200;
    for (const Case &c : cases) {
        ++id;
        prints.clear();
        steps.pauses.clear();
        confirmations.clear();
        printerWorks = {{"Kitchen", c.kitchen}, {"Counter", c.counter}};
        const size_t before = resultLines().size();
        take(R"({"id":)" + std::to_string(id) + "}");
        ASSERT_EQ(prints.size(), 2u);
        EXPECT_EQ(prints[0].printer, "Kitchen");
        EXPECT_EQ(prints[0].copies, "3");
        EXPECT_EQ(prints[1].printer, "Counter");
        EXPECT_EQ(prints[1].copies, "0");
        EXPECT_EQ(prints[0].url, prints[1].url);
        const auto lines = resultLines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
                  c.results);
        EXPECT_EQ(steps.pauses, (std::vector<uint32_t>{platform::ScaledMs(2000), platform::ScaledMs(2000)}));
        EXPECT_EQ(confirmations.size(), c.printed ? 1u : 0u);
        EXPECT_EQ(status(id), c.printed ? -1 : 0);
    }
}

TEST_F(JobPipelineTest, RoutingRowWithoutCopiesStopsTheDispatch)
{
    db.exec("insert into Printers(PrinterName,PrintCount) values('Kitchen',NULL)");
    EXPECT_THROW(take(R"({"id":5})"), AgentError);
    EXPECT_TRUE(prints.empty());
    EXPECT_FALSE(jobs.running());
}

TEST_F(JobPipelineTest, AJobListedTwiceInOneReplyIsHandledOnce)
{
    // Confirmed in between, failed in between: either way one print per reply.
    takeAll({R"({"id":31})", R"({"id":31})"}, 1);
    EXPECT_EQ(prints.size(), 1u);
    printerWorks[""] = false;
    takeAll({R"({"id":32})", R"({"id":32})"}, 1);
    EXPECT_EQ(prints.size(), 2u);
    // The next reply lists it again: tried again.
    take(R"({"id":32})", 2);
    EXPECT_EQ(prints.size(), 3u);
}

TEST_F(JobPipelineTest, ListingSentBeforeTheConfirmationIsNotPrintedAgain)
{
    // Poll 2 was sent before job 31 was confirmed in the reply of poll 1; its reply comes later.
    startPollsUntil(2);
    take(R"({"id":31})", 1);
    take(R"({"id":31})", 2);
    EXPECT_EQ(prints.size(), 1u);
    // Nor one started after the confirmation (a lagging service): that one is confirmed again.
    startPollsUntil(3);
    take(R"({"id":31})", 3);
    EXPECT_EQ(prints.size(), 1u);
    EXPECT_EQ(confirmations, (std::vector<int64_t>{31, 31}));
}

TEST_F(JobPipelineTest, AJobListedAgainSoonAfterItsConfirmationIsConfirmedAgainNotPrinted)
{
    addPrinter("Kitchen", 1);
    addPrinter("Counter", 1);
    take(R"({"id":41})", 1);
    ASSERT_EQ(prints.size(), 2u);
    struct Case {
        std::chrono::seconds later; // since the print's confirmation
        bool printed;
    };
    // Re-confirming does not restart the window: at 10 minutes the listing is a new job.
    const Case cases[] = {{0s, false}, {299s, false}, {599s, false}, {600s, true}};
    uint64_t poll = 1;
    const auto confirmedAt = now;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.later.count());
        prints.clear();
        confirmations.clear();
        now = confirmedAt + c.later;
        startPollsUntil(++poll);
        take(R"({"id":41})", poll);
        EXPECT_EQ(prints.size(), c.printed ? 2u : 0u);
        EXPECT_EQ(confirmations, (std::vector<int64_t>{41}));
        EXPECT_EQ(log.contains("Job 41 was confirmed " + std::to_string(c.later.count()) +
                               " s ago and is listed again; confirmed again, not printed"),
                  !c.printed);
    }
    EXPECT_EQ(status(41), -1);
}

TEST_F(JobPipelineTest, AListingThatLagsPastARestartIsConfirmedAgainNotPrinted)
{
    take(R"({"id":71})", 1);
    ASSERT_EQ(prints.size(), 1u);
    // A new copy of the agent on the same store knows nothing of the confirmation but what the
    // store remembers.
    AgentCore restarted(
        AgentCore::Deps{db.store, queue, log, timer, *this, [] { return false; }, this, &steps});
    restarted.client = core.client;
    restarted.jobs().setWallClock([this] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    });
    restarted.jobs().storeOpened();
    queue->runPending();
    const auto listAgain = [&](std::chrono::seconds later) {
        prints.clear();
        confirmations.clear();
        now += later;
        restarted.jobs().takeReply(1, ParseJsonReply(R"([{"id":71}])"));
        queue->runPending();
    };
    listAgain(300s);
    EXPECT_TRUE(prints.empty());
    EXPECT_EQ(confirmations, (std::vector<int64_t>{71}));
    EXPECT_TRUE(
        log.contains("Job 71 was confirmed 300 s ago and is listed again; confirmed again, not printed"));
    // Past the window the service means it: a job listed again prints again.
    listAgain(300s);
    EXPECT_EQ(prints.size(), 1u);
}

TEST_F(JobPipelineTest, AListingThatWaitedBehindAnotherReplyCountsFromItsArrival)
{
    take(R"({"id":82})", 1);
    ASSERT_EQ(prints.size(), 1u);
    startPollsUntil(3);
    steps.hold = true;
    now += 60s;
    take(R"({"id":83})", 2); // prints, held
    now += 240s;
    take(R"({"id":82})", 3); // a lagging listing, 5 minutes after 82's confirmation: it waits
    now += 15min;            // 83's print ends long after
    steps.hold = false;
    steps.runHeld();
    queue->runPending();
    EXPECT_EQ(prints.size(), 2u); // 82 once, 83 once
    EXPECT_EQ(confirmations, (std::vector<int64_t>{82, 83, 82}));
}

TEST_F(JobPipelineTest, APrintTheStoreCannotRecordIsKeptAndNeverPrintedAgain)
{
    addPrinter("Kitchen", 1);
    addPrinter("Counter", 1);
    steps.hold = true;
    take(R"({"id":51})", 1);
    db.fillDisk(); // while Kitchen prints
    while (steps.runNext())
        queue->runPending();
    ASSERT_EQ(prints.size(), 2u);
    // The engine names its file as the system writes paths (backslashes on Windows).
    const std::string file = std::filesystem::path(db.path()).make_preferred().string();
    const std::string cause = "the job store could not record it: Could not write the job store " + file +
                              ": the disk is full (database or disk is full)";
    EXPECT_TRUE(log.contains("Job 51 printed on Kitchen, but " + cause +
                             ". The record stays in memory and is written at the next listing; the job is "
                             "not printed there again"));
    EXPECT_TRUE(log.contains("Job 51 printed on Counter, but " + cause +
                             ". The record stays in memory and is written at the next listing; the job is "
                             "not printed there again"));
    EXPECT_TRUE(log.contains(
        "Job 51 printed on every printer; it is confirmed once the job store takes its records"));
    EXPECT_TRUE(confirmations.empty());

    // Listed again and again while the disk stays full: neither printed nor confirmed.
    steps.hold = false;
    for (uint64_t poll = 2; poll <= 4; ++poll)
        take(R"({"id":51})", poll);
    EXPECT_EQ(prints.size(), 2u);
    EXPECT_TRUE(confirmations.empty());
    EXPECT_TRUE(log.contains("The job store still does not take the print records of job 51: Could not write "
                             "the job store " +
                             file +
                             ": the disk is full (database or disk is full). They stay in memory; the job "
                             "is not printed again"));

    // Room again: the records are written, and the job is marked and confirmed, not printed.
    db.freeDisk();
    take(R"({"id":51})", 5);
    EXPECT_EQ(prints.size(), 2u);
    EXPECT_EQ(confirmations, (std::vector<int64_t>{51}));
    EXPECT_TRUE(log.contains("The print records of job 51 are written to the job store now"));
    EXPECT_EQ(status(51), -1);
    EXPECT_EQ(db.queryInt("select count(*) from job_prints"), 0);
}

TEST_F(JobPipelineTest, APrintRecordFailingOnTheFirstPrinterStillLetsTheOthersPrintOnce)
{
    // The store fills during Kitchen's print and has room again before Counter's record: only
    // Kitchen's record waits in memory, and the next listing prints nothing.
    addPrinter("Kitchen", 1);
    addPrinter("Counter", 1);
    steps.hold = true;
    take(R"({"id":52})", 1);
    db.fillDisk();
    ASSERT_TRUE(steps.runNext()); // Kitchen printed; its record fails
    db.freeDisk();
    while (steps.runNext())
        queue->runPending();
    EXPECT_EQ(db.queryInt("select count(*) from job_prints where job_id=52"), 1);
    EXPECT_TRUE(confirmations.empty());
    steps.hold = false;
    take(R"({"id":52})", 2);
    EXPECT_EQ(prints.size(), 2u);
    EXPECT_EQ(confirmations, (std::vector<int64_t>{52}));
}

TEST_F(JobPipelineTest, StepsFollowFromHandBacksAndWhatComesMeanwhileWaits)
{
    addPrinter("Kitchen", 1);
    addPrinter("Counter", 1);
    steps.hold = true;
    take(R"({"id":77})", 1);
    // The first print is under way on the worker: nothing else has happened yet.
    ASSERT_EQ(steps.held.size(), 1u);
    EXPECT_TRUE(jobs.running());
    EXPECT_TRUE(prints.empty());

    // Meanwhile: another reply, the re-enable of the poll timer, the settings window.
    take(R"({"id":78})", 2);
    int reenabled = 0;
    jobs.afterJobs([&] { ++reenabled; });
    int settingsOpened = 0;
    jobs.requestSettings([&] { ++settingsOpened; });
    EXPECT_TRUE(jobs.replyWaiting());

    ASSERT_TRUE(steps.runNext()); // Kitchen printed; the pause follows
    EXPECT_EQ(steps.pauses, (std::vector<uint32_t>{platform::ScaledMs(2000)}));
    ASSERT_TRUE(steps.runNext()); // the pause ends; Counter prints
    ASSERT_TRUE(steps.runNext());
    ASSERT_TRUE(steps.runNext()); // the last pause
    EXPECT_EQ(status(77), 1);     // marked; the confirmation is under way
    EXPECT_EQ(settingsOpened, 0);
    ASSERT_TRUE(steps.runNext());
    EXPECT_EQ(confirmations, (std::vector<int64_t>{77}));
    EXPECT_FALSE(steps.runNext());

    // The job done, the settings window opens; the waiting reply runs once it has closed, and
    // the timer comes back after that reply's jobs.
    queue->runPending();
    EXPECT_EQ(settingsOpened, 1);
    EXPECT_EQ(reenabled, 0);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"runSrvTask", "GoToPrint", "DownloadAndPrintPDF> -1",
                                                     "DownloadAndPrintPDF> -1", "success print 77",
                                                     "runSrvTask", "GoToPrint"}));
    while (steps.runNext())
        queue->runPending();
    EXPECT_EQ(confirmations, (std::vector<int64_t>{77, 78}));
    EXPECT_EQ(reenabled, 1);
    EXPECT_FALSE(jobs.running());
}

TEST_F(JobPipelineTest, AnErrorEndsItsJobAndTheReplyGoesOn)
{
    // The error is shown (here: raised by the queue) once the reply has gone on.
    EXPECT_THROW(takeAll({R"({"id":1.5})", R"({"id":3})"}), AgentError);
    EXPECT_EQ(confirmations, (std::vector<int64_t>{3}));
}

TEST_F(JobPipelineTest, EachRoutedPrinterPrintsAJobOnceAcrossFailuresAndListings)
{
    addPrinter("Kitchen", 2);
    addPrinter("Counter", 1);
    printerWorks = {{"Counter", false}};
    for (uint64_t poll = 1; poll <= 4; ++poll)
        take(R"({"id":61})", poll);
    // Kitchen once; Counter tried at every listing; nothing confirmed while Counter fails.
    std::map<std::string, int> printsOn;
    for (const PrintCall &call : prints)
        ++printsOn[call.printer];
    EXPECT_EQ(printsOn, (std::map<std::string, int>{{"Kitchen", 1}, {"Counter", 4}}));
    EXPECT_TRUE(confirmations.empty());
    EXPECT_EQ(status(61), 0);
    EXPECT_TRUE(log.contains("Print failed on Counter for job 61; it is tried again at the next listing"));
    EXPECT_TRUE(log.contains("Already printed on Kitchen for job 61"));

    printerWorks.clear();
    prints.clear();
    take(R"({"id":61})", 5);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].printer, "Counter");
    EXPECT_EQ(confirmations, (std::vector<int64_t>{61}));
    // The records went with the row: a later job of the same id prints everywhere again.
    EXPECT_EQ(db.queryInt("select count(*) from job_prints"), 0);
    prints.clear();
    now += JobPipeline::kRelistingIsLagWithin;
    take(R"({"id":61})", 7);
    EXPECT_EQ(prints.size(), 2u);
}

TEST_F(JobPipelineTest, PrintersRecordedBeforeARestartAreNotPrintedAgain)
{
    addPrinter("Kitchen", 1);
    addPrinter("Counter", 1);
    const int64_t kitchen = db.queryInt("select ID from Printers where PrinterName='Kitchen'");
    // As a copy killed right after Kitchen printed leaves it.
    db.exec("insert into jobs(id,jStatus) values(62,0)");
    db.exec("insert into job_prints(job_id,printer) values(62,'route:" + std::to_string(kitchen) + "')");
    take(R"({"id":62})");
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].printer, "Counter");
    EXPECT_EQ(confirmations, (std::vector<int64_t>{62}));

    // Killed after the last printer, before the job was marked: confirmed without printing.
    prints.clear();
    db.exec("insert into jobs(id,jStatus) values(63,0)");
    for (const char *printer : {"Kitchen", "Counter"})
        db.exec("insert into job_prints(job_id,printer) select 63, 'route:' || ID from Printers where "
                "PrinterName='" +
                std::string(printer) + "'");
    take(R"({"id":63})");
    EXPECT_TRUE(prints.empty());
    EXPECT_EQ(confirmations, (std::vector<int64_t>{62, 63}));
}

TEST_F(JobPipelineTest, TheDefaultPrinterIsRecordedUnderItsOwnKey)
{
    confirmAccepted = false;
    take(R"({"id":64})");
    EXPECT_EQ(db.queryInt("select count(*) from job_prints where job_id=64 and printer='default'"), 1);
    // Listed again with the confirmation refused: printed here, so confirmed again, never
    // printed again.
    db.exec("update jobs set jStatus=0 where id=64");
    take(R"({"id":64})", 2);
    EXPECT_EQ(prints.size(), 1u);
    EXPECT_EQ(confirmations, (std::vector<int64_t>{64, 64}));
}

// A queue that can't print (stopped, out of paper) keeps its tickets: the other printer's come out
// one pause after the held one's submission, later listings ask about the held ones without
// submitting them again or pausing, and once the queue prints each job is confirmed once.
TEST_F(JobPipelineTest, AQueueThatCantPrintKeepsItsTicketsWhileTheOtherPrintersGoOn)
{
    addPrinter("Kitchen", 1);
    addPrinter("Counter", 1);
    spooling = true;
    holding = {"Kitchen"};
    takeAll({R"({"id":1})", R"({"id":2})"});
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].printer, "Counter");
    EXPECT_EQ(prints[1].printer, "Counter");
    EXPECT_EQ(held.size(), 2u);
    const uint32_t pause = platform::ScaledMs(JobPipeline::kPauseBetweenPrintersMs);
    EXPECT_EQ(steps.pauses, (std::vector<uint32_t>{pause, pause, pause, pause}));
    EXPECT_EQ(db.queryInt("select count(*) from spooled_prints"), 2);
    EXPECT_EQ(db.queryInt("select count(*) from jobs where jStatus=0"), 2);
    EXPECT_TRUE(confirmations.empty());

    // Listed again while the queue still can't print: nothing is submitted, nothing waits.
    prints.clear();
    steps.pauses.clear();
    takeAll({R"({"id":1})", R"({"id":2})"}, 2);
    EXPECT_TRUE(prints.empty());
    EXPECT_EQ(held.size(), 2u);
    EXPECT_TRUE(steps.pauses.empty());
    EXPECT_TRUE(confirmations.empty());

    // The queue prints again; the next listing finds both tickets out and confirms each job once.
    holding.clear();
    takeAll({R"({"id":1})", R"({"id":2})"}, 3);
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].printer, "Kitchen");
    EXPECT_EQ(prints[1].printer, "Kitchen");
    EXPECT_EQ(confirmations, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(db.queryInt("select count(*) from spooled_prints"), 0);
    EXPECT_EQ(db.queryInt("select count(*) from jobs"), 0);
}

// A print the spooling system accepted is noted while the print waits, and goes once the print
// is recorded or the system says it ended unprinted; a note an earlier run left, or one whose end
// the system could not tell, reaches only its own route's next attempt.
TEST_F(JobPipelineTest, SpooledPrintsAreNotedWhileTheyWaitAndAskedAboutAtTheNextAttempt)
{
    addPrinter("Kitchen", 1);
    addPrinter("Counter", 1);
    const int64_t kitchen = db.queryInt("select ID from Printers where PrinterName='Kitchen'");
    spooling = true;
    // As a copy killed while CUPS held its Kitchen print leaves it.
    db.exec("insert into jobs(id,jStatus) values(90,0)");
    db.exec("insert into spooled_prints(job_id,printer,queue,spool_job,document) values(90,'route:" +
            std::to_string(kitchen) + "','Kitchen',17,'doc-17')");
    printerWorks["Counter"] = false;
    take(R"({"id":90})");
    ASSERT_EQ(prints.size(), 2u);
    std::map<std::string, std::string> earlierOn;
    for (size_t i = 0; i < prints.size(); ++i)
        earlierOn[prints[i].printer] = earlierPrints[i];
    EXPECT_EQ(earlierOn, (std::map<std::string, std::string>{{"Kitchen", "Kitchen-17"}, {"Counter", ""}}));
    EXPECT_EQ(notedWhilePrinting, (std::vector<int64_t>{41}));
    // Kitchen recorded, Counter ended unprinted: neither note is left.
    EXPECT_EQ(db.queryInt("select count(*) from spooled_prints"), 0);
    EXPECT_EQ(db.queryInt("select count(*) from job_prints where job_id=90"), 1);
    EXPECT_TRUE(confirmations.empty());

    // Counter fails again, and this time the system cannot say what became of its print.
    failureIsKnown = false;
    prints.clear();
    earlierPrints.clear();
    take(R"({"id":90})", 2);
    EXPECT_EQ(earlierPrints, std::vector<std::string>{""});
    EXPECT_EQ(db.queryInt("select spool_job from spooled_prints where job_id=90"), 42);

    // So the next attempt asks about it first; printed, the job is confirmed and nothing is left.
    printerWorks.clear();
    prints.clear();
    earlierPrints.clear();
    take(R"({"id":90})", 3);
    ASSERT_EQ(prints.size(), 1u);
    EXPECT_EQ(prints[0].printer, "Counter");
    EXPECT_EQ(earlierPrints, std::vector<std::string>{"Counter-42"});
    EXPECT_EQ(confirmations, (std::vector<int64_t>{90}));
    EXPECT_EQ(db.queryInt("select count(*) from spooled_prints"), 0);
    EXPECT_EQ(db.queryInt("select count(*) from jobs"), 0);
}
