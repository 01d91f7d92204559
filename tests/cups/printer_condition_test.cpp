// What a private scheduler says of its queues, and the status reason made of it: a queue
// disabled with a reason, one rejecting jobs, one missing, the default one, a scheduler that
// can't be reached, and the print tool printing instead.
#include "app/core/printer_watch.h"
#include "jobs/print_tool_backend.h"
#include "jobs/printer_condition.h"
#include "tests/cups/private_cups.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace tulmo;
using test::PrivateCups;

namespace {

class PrinterConditionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_cups = std::make_unique<PrivateCups>(std::vector<std::string>{"Kitchen", "Counter"}, "Counter");
    }
    PrinterCondition read(const std::string &printer, const std::string &toolDirectory = {})
    {
        return MakePrinterConditions(toolDirectory, m_cups->server())->read(printer);
    }
    std::unique_ptr<PrivateCups> m_cups;
};

} // namespace

// A fresh conditions reader is made for each read, so every read asks the scheduler anew and
// nothing carries over from an earlier call; an empty Reason, not nullopt, is what a well queue
// yields.
TEST_F(PrinterConditionTest, AnIdleQueueIsWell)
{
    const PrinterCondition condition = read("Kitchen");
    EXPECT_TRUE(condition.reached) << condition.message;
    EXPECT_TRUE(condition.found);
    EXPECT_FALSE(condition.stopped);
    EXPECT_TRUE(condition.accepting);
    EXPECT_EQ(ReasonFromCondition(condition), Reason{});
}

TEST_F(PrinterConditionTest, AQueueDisabledWithAReasonIsStoppedWithIt)
{
    ASSERT_EQ(m_cups->run("cupsdisable -r 'Out of paper' Kitchen"), 0);
    const PrinterCondition condition = read("Kitchen");
    EXPECT_TRUE(condition.stopped);
    // The text given to cupsdisable -r comes back as the message, and CUPS adds the "paused"
    // keyword to the reasons.
    EXPECT_EQ(condition.message, "Out of paper");
    EXPECT_NE(std::find(condition.reasons.begin(), condition.reasons.end(), "paused"),
              condition.reasons.end());
    // value() throws if no reason was made, so a stopped queue must always yield one.
    const Reason reason = ReasonFromCondition(condition).value();
    EXPECT_EQ(reason.kind, StatusReason::Stopped);
    EXPECT_EQ(reason.detail, "Out of paper");
    // The other queue is untouched, and enabling it again makes it well.
    EXPECT_EQ(ReasonFromCondition(read("Counter")), Reason{});
    ASSERT_EQ(m_cups->run("cupsenable Kitchen"), 0);
    EXPECT_EQ(ReasonFromCondition(read("Kitchen")), Reason{});
}

// The tickets a stopped queue keeps are counted, and counted down once it prints them.
TEST_F(PrinterConditionTest, TheJobsAStoppedQueueKeepsAreCounted)
{
    // Only jobs still held by the queue count, so an idle queue starts at zero before any tickets
    // are sent.
    EXPECT_EQ(read("Kitchen").queuedJobs, 0);
    ASSERT_EQ(m_cups->run("cupsdisable Kitchen"), 0);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(m_cups->run("lp -d Kitchen /usr/share/cups/data/classified.pdf"), 0);
    EXPECT_EQ(read("Kitchen").queuedJobs, 2);
    EXPECT_EQ(read("Counter").queuedJobs, 0);
    ASSERT_EQ(m_cups->run("cupsenable Kitchen"), 0);
    // Waits at most 100 × 50 ms = 5 s for CUPS to print both tickets, leaving early once the count
    // reaches zero.
    for (int i = 0; i < 100 && read("Kitchen").queuedJobs > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read("Kitchen").queuedJobs, 0);
}

TEST_F(PrinterConditionTest, AQueueRejectingJobsIsStopped)
{
    ASSERT_EQ(m_cups->run("cupsreject -r 'closed for cleaning' Kitchen"), 0);
    // A queue that rejects jobs is reported as Stopped, like a disabled one, and cupsreject's
    // reason becomes the detail.
    const Reason reason = ReasonFromCondition(read("Kitchen")).value();
    EXPECT_EQ(reason.kind, StatusReason::Stopped);
    EXPECT_EQ(reason.detail, "closed for cleaning");
}

TEST_F(PrinterConditionTest, AMissingQueueIsNotFoundAndTheDefaultIsRead)
{
    EXPECT_EQ(ReasonFromCondition(read("Bar")).value().kind, StatusReason::NotFound);
    ASSERT_EQ(m_cups->run("cupsdisable -r 'Door open' Counter"), 0);
    // An empty printer name reads the scheduler's default, Counter here, so its "Door open" reason
    // is the one returned.
    const Reason reason = ReasonFromCondition(read("")).value();
    EXPECT_EQ(reason.kind, StatusReason::Stopped);
    EXPECT_EQ(reason.detail, "Door open");
}

TEST_F(PrinterConditionTest, NothingIsSaidWhenTheSchedulerIsNotReachedOrThePrintToolPrints)
{
    // A socket path that doesn't exist leaves the scheduler unreached, and then no reason is given
    // at all, not even an empty one.
    const auto unreached = MakePrinterConditions({}, m_cups->folder() + "/no-such.sock")->read("Kitchen");
    EXPECT_FALSE(unreached.reached);
    EXPECT_EQ(ReasonFromCondition(unreached), std::nullopt);

    ASSERT_EQ(m_cups->run("cupsdisable Kitchen"), 0);
    const std::string tools = m_cups->folder() + "/tools";
    std::filesystem::create_directories(tools);
    // An empty file with the print tool's name is enough for the tool to count as present; then
    // nothing is said, even though Kitchen is disabled.
    std::ofstream(tools + "/" + kPrintToolName) << "";
    EXPECT_EQ(ReasonFromCondition(read("Kitchen", tools)), std::nullopt);
}

TEST(PrinterConditionReason, KeywordsComeBeforeTheQueueState)
{
    PrinterCondition condition;
    condition.stopped = true;
    condition.reasons = {"paused", "media-empty-error"};
    // With no message, the matched keyword itself becomes the detail.
    EXPECT_EQ(ReasonFromCondition(condition), (Reason{StatusReason::OutOfPaper, "media-empty-error"}));
    condition.message = "Load paper";
    // Once a message is set, it replaces the keyword as the detail while the kind stays
    // OutOfPaper.
    EXPECT_EQ(ReasonFromCondition(condition), (Reason{StatusReason::OutOfPaper, "Load paper"}));
    // The spooler's words for a printer switched to work offline.
    condition = {};
    condition.reasons = {"offline"};
    // Offline comes from the keyword alone: after the reset, stopped is false and there is no
    // message.
    EXPECT_EQ(ReasonFromCondition(condition).value().kind, StatusReason::Offline);
}
