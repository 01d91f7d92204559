// The status model's transitions: a printer failing and recovering, the cloud lost and back,
// the job store not saving, the service off; and the reasons read from CUPS's keywords.
#include "app/core/agent_status.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tulmo;

namespace {

struct Recorder final : StatusListener {
    std::vector<std::string> lines;
    void statusChanged(const std::string &change) override
    {
        if (!change.empty())
            lines.push_back(change);
    }
};

struct Fixture {
    int64_t now = 1000;
    int64_t day = 1;
    AgentStatus status{AgentStatus::Clock{[this] { return now; }, [this](int64_t) { return day; }}};
    Recorder recorder;
    Fixture()
    {
        status.setListener(&recorder);
        status.serviceSwitched(true);
        status.pollAnswered();
        recorder.lines.clear();
    }
    PrinterStatus row(size_t i) const { return status.snapshot().printers.at(i); }
};

} // namespace

TEST(AgentStatus, AFailedPrinterStaysFailingUntilItPrintsAgain)
{
    Fixture f;
    f.status.setRoutes({"Counter", "Kitchen"});
    f.status.printStarted("Kitchen");
    EXPECT_EQ(f.row(1).state, PrinterState::Printing);
    EXPECT_EQ(f.status.worst(), Health::Busy);

    f.now = 5000;
    f.status.printFailed("Kitchen", {});
    EXPECT_EQ(f.row(1).state, PrinterState::Failing);
    EXPECT_EQ(f.row(1).reason.kind, StatusReason::PrintFailed);
    EXPECT_EQ(f.row(1).sinceMs, 5000);
    EXPECT_EQ(f.row(0).state, PrinterState::Ready); // the other printer is not dragged along
    EXPECT_EQ(f.status.worst(), Health::Bad);

    // The platform learns why: the reason gets precise, the failure keeps its start.
    f.now = 6000;
    f.status.platformReport("Kitchen", {StatusReason::OutOfPaper, "media-empty-error"});
    EXPECT_EQ(f.row(1).reason.kind, StatusReason::OutOfPaper);
    EXPECT_EQ(f.row(1).sinceMs, 5000);
    // Paper back in: the platform sees nothing wrong, but nothing has printed yet.
    f.status.platformReport("Kitchen", {});
    EXPECT_EQ(f.row(1).state, PrinterState::Failing);
    EXPECT_EQ(f.row(1).reason.kind, StatusReason::PrintFailed);

    f.status.printStarted("Kitchen");
    EXPECT_EQ(f.row(1).state, PrinterState::Failing); // a retry alone proves nothing
    f.status.printSucceeded("Kitchen");
    EXPECT_EQ(f.row(1).state, PrinterState::Ready);
    EXPECT_EQ(f.status.worst(), Health::Good);
    EXPECT_EQ(f.recorder.lines,
              (std::vector<std::string>{
                  "Status: printers [Counter] [Kitchen]", "Status: printer Kitchen failing (print failed)",
                  "Status: printer Kitchen failing (out of paper: media-empty-error)",
                  "Status: printer Kitchen failing (print failed)", "Status: printer Kitchen ready"}));
}

// The tickets waiting inside a printer's queue: the agent's own count of those it left there, until
// the print system tells its own.
TEST(AgentStatus, TicketsInAQueueAreTheAgentsUntilThePrintSystemCountsThem)
{
    Fixture f;
    f.status.setRoutes({"Counter", "Kitchen"});
    f.status.jobsWaiting(2, {{"Kitchen", 2}}, {{"Kitchen", 2}});
    f.status.printHeld("Kitchen");
    EXPECT_EQ(f.row(1).inSpooler, 2);
    EXPECT_EQ(f.row(1).waiting, 2);
    EXPECT_EQ(f.row(1).state, PrinterState::Ready); // the platform's report says why, not the agent
    f.status.platformQueued("Kitchen", 3);
    EXPECT_EQ(f.row(1).inSpooler, 3);
    EXPECT_EQ(f.row(0).inSpooler, 0);
    f.status.platformQueued("Kitchen", 0);
    EXPECT_EQ(f.row(1).inSpooler, 0);

    f.status.printUncertain("Kitchen");
    EXPECT_EQ(f.row(1).uncertain, 1);
    EXPECT_EQ(f.recorder.lines.back(), "Status: printer Kitchen: the print system lost track of a ticket; it "
                                       "was printed once more or taken as printed");
}

TEST(AgentStatus, APlatformProblemWithoutAFailedPrintClearsWithThePlatform)
{
    Fixture f;
    f.status.platformReport("", {StatusReason::Stopped, "paused"});
    EXPECT_EQ(f.row(0).state, PrinterState::Failing);
    EXPECT_EQ(f.row(0).name, ""); // no routes: the default printer
    f.status.platformReport("", {});
    EXPECT_EQ(f.row(0).state, PrinterState::Ready);
    EXPECT_EQ(f.recorder.lines,
              (std::vector<std::string>{"Status: printer [Windows Default Printer] failing "
                                        "(stopped: paused)",
                                        "Status: printer [Windows Default Printer] ready"}));
}

TEST(AgentStatus, TheCloudLostAndBack)
{
    Fixture f;
    f.now = 2000;
    f.status.pollAnswered();
    EXPECT_EQ(f.status.snapshot().cloud.lastGoodMs, 2000);

    f.now = 3000;
    f.status.pollFailed({StatusReason::Network, "Couldn't connect to server"});
    f.now = 4000;
    f.status.pollFailed({StatusReason::Network, "Couldn't connect to server"}); // no new line
    f.now = 4500;
    f.status.pollFailed({StatusReason::HttpStatus, "HTTP 503"}); // new reason, same start
    CloudStatus cloud = f.status.snapshot().cloud;
    EXPECT_FALSE(cloud.answering);
    EXPECT_EQ(cloud.sinceMs, 3000);
    EXPECT_EQ(cloud.lastGoodMs, 2000);
    EXPECT_EQ(cloud.reason.kind, StatusReason::HttpStatus);
    EXPECT_EQ(f.status.worst(), Health::Bad);

    f.now = 9000;
    f.status.pollAnswered();
    cloud = f.status.snapshot().cloud;
    EXPECT_TRUE(cloud.answering);
    EXPECT_EQ(cloud.lastGoodMs, 9000);
    EXPECT_EQ(f.status.worst(), Health::Good);
    EXPECT_EQ(f.recorder.lines,
              (std::vector<std::string>{"Status: cloud not answering (network: Couldn't connect to server)",
                                        "Status: cloud not answering (HTTP status: HTTP 503)",
                                        "Status: cloud answering"}));
}

// Each failed retry tells the trouble again: the start stays, the line is written once per
// reason, and only a commit with nothing left in memory ends it.
TEST(AgentStatus, TheStoreNotSavingKeepsItsStartUntilEverythingIsSaved)
{
    Fixture f;
    f.status.setRoutes({"Kitchen"});
    f.now = 3000;
    f.status.storeWriteFailed({StatusReason::DiskFull, "database or disk is full"}, 1);
    StoreStatus store = f.status.snapshot().store;
    EXPECT_FALSE(store.saving);
    EXPECT_EQ(store.sinceMs, 3000);
    EXPECT_EQ(store.keptPrints, 1);
    EXPECT_EQ(f.status.worst(), Health::Bad);
    EXPECT_EQ(f.row(0).state, PrinterState::Ready); // the printer printed; it is not to blame

    f.now = 4000;
    f.status.storeWriteFailed({StatusReason::DiskFull, "database or disk is full"}, 2);
    // A write of another job commits while this one's records still wait in memory.
    f.status.storeWritten(2);
    store = f.status.snapshot().store;
    EXPECT_FALSE(store.saving);
    EXPECT_EQ(store.sinceMs, 3000);
    EXPECT_EQ(store.keptPrints, 2);
    EXPECT_EQ(f.status.worst(), Health::Bad);

    f.now = 5000;
    f.status.storeWriteFailed({StatusReason::ReadOnly, "attempt to write a readonly database"}, 2);
    EXPECT_EQ(f.status.snapshot().store.sinceMs, 3000);

    f.status.storeWritten(0);
    store = f.status.snapshot().store;
    EXPECT_TRUE(store.saving);
    EXPECT_EQ(store.keptPrints, 0);
    EXPECT_EQ(store.reason.kind, StatusReason::None);
    EXPECT_EQ(f.status.worst(), Health::Good);
    f.status.storeWritten(0); // nothing to clear: no line

    // Trouble that comes back later is new trouble, with its own start.
    f.now = 9000;
    f.status.storeWriteFailed({}, 0);
    store = f.status.snapshot().store;
    EXPECT_EQ(store.sinceMs, 9000);
    EXPECT_EQ(store.reason.kind, StatusReason::StoreFailed);
    EXPECT_EQ(f.recorder.lines,
              (std::vector<std::string>{
                  "Status: printers [Kitchen]",
                  "Status: job store not saving (disk full: database or disk is full)",
                  "Status: job store not saving (read-only: attempt to write a readonly "
                  "database)",
                  "Status: job store saving again", "Status: job store not saving (store error)"}));
}

TEST(AgentStatus, TheServiceOffIsTheWorstStateWhateverElseIsWell)
{
    Fixture f;
    f.status.serviceSwitched(false);
    EXPECT_FALSE(f.status.snapshot().serviceOn);
    EXPECT_EQ(f.status.worst(), Health::Bad);
    f.status.serviceSwitched(false); // no second line
    f.status.serviceSwitched(true);
    EXPECT_EQ(f.status.worst(), Health::Good);
    EXPECT_EQ(f.recorder.lines,
              (std::vector<std::string>{"Status: service off; nothing prints until it is switched on",
                                        "Status: service on"}));
}

TEST(AgentStatus, CountsOfWaitingAndPrintedTodayStartAgainEachDay)
{
    Fixture f;
    f.status.setRoutes({"Counter", "Kitchen"});
    f.status.jobsWaiting(2, {{"Kitchen", 2}});
    EXPECT_EQ(f.status.snapshot().jobsWaiting, 2);
    EXPECT_EQ(f.row(1).waiting, 2);
    EXPECT_EQ(f.row(0).waiting, 0);
    EXPECT_EQ(f.status.worst(), Health::Busy);

    f.status.jobPrinted();
    f.status.jobPrinted();
    EXPECT_EQ(f.status.snapshot().printedToday, 2);
    f.day = 2;
    EXPECT_EQ(f.status.snapshot().printedToday, 0);
    f.status.jobPrinted();
    EXPECT_EQ(f.status.snapshot().printedToday, 1);
}

// A count kept by the store across a restart goes on from there, today only.
TEST(AgentStatus, PrintedTodayGoesOnFromTheStoresCount)
{
    Fixture f;
    f.status.printedTodayKept(7);
    EXPECT_EQ(f.status.snapshot().printedToday, 7);
    f.status.jobPrinted();
    EXPECT_EQ(f.status.snapshot().printedToday, 8);
    f.day = 2;
    EXPECT_EQ(f.status.snapshot().printedToday, 0);
    EXPECT_EQ(f.status.today(), 2);
}

// Start-up's retries: shown while the service is off, each wait told; the cloud's answer, the
// service switched on or the retries given up end them, once in the support log.
TEST(AgentStatus, StartUpRetriesShowUntilTheCloudAnswersOrTheyEnd)
{
    const struct {
        const char *name;
        std::function<void(AgentStatus &)> end;
        const char *line;
    } cases[] = {
        {"the cloud answers", [](AgentStatus &s) { s.pollAnswered(); }, "Status: cloud answering"},
        {"switched on", [](AgentStatus &s) { s.serviceSwitched(true); }, "Status: service on"},
        {"given up", [](AgentStatus &s) { s.retryEnded(); },
         "Status: no longer trying to reach the cloud on its own"},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.status.serviceSwitched(false);
        f.status.pollFailed({StatusReason::Network, "Timeout was reached"});
        f.recorder.lines.clear();
        f.status.cloudRetrying(6000);
        f.status.cloudRetrying(0); // the check under way
        f.status.cloudRetrying(16000);
        EXPECT_EQ(f.recorder.lines, std::vector<std::string>{"Status: trying again to reach the cloud"})
            << c.name;
        StatusSnapshot s = f.status.snapshot();
        EXPECT_TRUE(s.cloud.retrying) << c.name;
        EXPECT_EQ(s.cloud.nextTryMs, 16000) << c.name;
        EXPECT_EQ(s.nowMs, 1000) << c.name;
        EXPECT_EQ(s.cloud.reason.kind, StatusReason::Network) << c.name;
        c.end(f.status);
        EXPECT_FALSE(f.status.snapshot().cloud.retrying) << c.name;
        EXPECT_EQ(f.recorder.lines.back(), c.line) << c.name;
    }
}

TEST(AgentStatus, ARouteTakenAwayIsForgotten)
{
    Fixture f;
    f.status.setRoutes({"Counter", "Kitchen"});
    f.status.printFailed("Kitchen", {StatusReason::Offline, "offline-report"});
    f.status.setRoutes({"Counter"});
    EXPECT_EQ(f.status.snapshot().printers.size(), 1u);
    EXPECT_EQ(f.status.worst(), Health::Good);
    f.status.setRoutes({"Counter", "Kitchen"});
    EXPECT_EQ(f.row(1).state, PrinterState::Ready);
}

TEST(AgentStatus, ReasonsFromCupsKeywords)
{
    const struct {
        const char *keyword;
        StatusReason kind;
    } cases[] = {
        {"none", StatusReason::None},
        {"media-empty-error", StatusReason::OutOfPaper},
        {"media-empty", StatusReason::OutOfPaper},
        {"media-needed-warning", StatusReason::None},
        {"media-low-warning", StatusReason::None},
        {"media-jam-error", StatusReason::PaperJam},
        {"door-open-error", StatusReason::CoverOpen},
        {"toner-empty-error", StatusReason::OutOfToner},
        {"toner-low-report", StatusReason::None},
        {"offline-report", StatusReason::None},
        {"offline", StatusReason::Offline},
        {"connecting-to-device", StatusReason::Offline},
        {"paused", StatusReason::Stopped},
        {"com.vendor-fuser-error", StatusReason::PrintFailed},
        {"com.vendor-something", StatusReason::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReasonFromCupsKeyword(c.keyword), c.kind) << c.keyword;
}

// The print tool missing is one bad state of its own, said once however often it is looked for,
// and gone at the first look that finds it again.
TEST(AgentStatus, AMissingPrintToolIsSaidOnceAndClearsWhenItIsBack)
{
    Fixture f;
    const std::string path = "C:\\Shop\\SumatraPDF.exe";
    f.status.printToolChecked(false, path);
    EXPECT_TRUE(f.recorder.lines.empty()) << "a tool that is there is not news";
    EXPECT_EQ(f.status.worst(), Health::Good);

    for (int look = 0; look < 3; ++look)
        f.status.printToolChecked(true, path);
    EXPECT_EQ(f.recorder.lines,
              std::vector<std::string>{"Status: print tool missing (SumatraPDF.exe not found: " + path +
                                       "); nothing prints until it is back"});
    EXPECT_TRUE(f.status.snapshot().printTool.missing);
    EXPECT_EQ(f.status.snapshot().printTool.path, path);
    EXPECT_EQ(f.status.snapshot().health, Health::Bad);
    // The printers themselves are not said to fail for it until a print does.
    EXPECT_EQ(f.row(0).state, PrinterState::Ready);

    f.status.printToolChecked(false, path);
    f.status.printToolChecked(false, path);
    ASSERT_EQ(f.recorder.lines.size(), 2u);
    EXPECT_EQ(f.recorder.lines[1], "Status: print tool found again: " + path);
    EXPECT_FALSE(f.status.snapshot().printTool.missing);
    EXPECT_EQ(f.status.worst(), Health::Good);
}

// What the support log leaves out: only a print's own line for the tool the status already
// knows missing.
TEST(AgentStatus, OnlyThePrintsLineForTheKnownMissingToolRepeatsIt)
{
    const std::string path = "C:\\Shop\\SumatraPDF.exe";
    struct Case {
        bool missing;
        std::string line;
        bool repeats;
    } cases[] = {
        {true, "SumatraPDF.exe not found: " + path, true},
        {false, "SumatraPDF.exe not found: " + path, false}, // not yet known: written
        {true, "SumatraPDF.exe not found: D:\\Other\\SumatraPDF.exe", false},
        {true, "Executable file not found: " + path, false},
        {true, "Print command failed. ExitCode=4294967295", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RepeatsMissingTool({c.missing, c.missing ? path : std::string()}, c.line), c.repeats)
            << c.line;
}
