// The poll cycle against the stand-in service: log lines, intervals, jobs handed on, the timer
// switched on again only while the service is on.
#include "platform/agent_error.h"
#include "protocol/poll_cycle.h"
#include "tests/support/recording_log.h"
#include "tests/support/test_client.h"
#include "tests/support/test_queue.h"
#include "tools/fake_service/fake_service.h"

#include <gtest/gtest.h>

using namespace tulmo;

namespace {

// Records the ids of a reply's object elements; its jobs are done when the test says so.
class RecordingJobs final : public ReplyJobs {
public:
    // Counts each reply and records the id and poll number of object elements only. Other kinds
    // are skipped. When holdJobs is set, the reply's jobs count as still running until finish().
    void takeReply(uint64_t pollNumber, std::shared_ptr<const JsonValue> array) override
    {
        ++replies;
        for (const JsonValue &element : array->elements()) {
            if (element.isObject()) {
                taken.push_back(JsonInt64(&element, "id"));
                takenFrom.push_back(pollNumber);
            }
        }
        running = holdJobs;
    }
    // Runs the step at once when no jobs are running. Otherwise it is kept for finish(), which is
    // how a test delays the timer's return.
    void afterJobs(std::function<void()> step) override
    {
        if (running)
            waiting.push_back(std::move(step));
        else
            step();
    }
    // Clears `running` before running the kept steps, so a step that calls afterJobs again runs at
    // once instead of being queued.
    void finish()
    {
        running = false;
        for (auto &step : waiting)
            step();
        waiting.clear();
    }

    bool holdJobs = false;
    bool running = false;
    int replies = 0;
    std::vector<int64_t> taken;
    std::vector<uint64_t> takenFrom;
    std::vector<std::function<void()>> waiting;
};

class PollCycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.start();
        client = test::ClientFor(service.apiUrl());
        intervals = {30000, 7000};
        poll = std::make_unique<PollCycle>(client, intervals, timer, queue, log, jobs, [this] { return serviceOn; });
    }

    void setPollReply(int status, const std::string &body)
    {
        fake::Fault fault;
        fault.status = status;
        fault.body = body;
        service.setFault(fake::RequestKind::Poll, fault);
    }

    fake::FakeService service;
    ClientValues client;
    PollIntervals intervals;
    test::FakeTimer timer;
    std::shared_ptr<test::TestQueue> queue = std::make_shared<test::TestQueue>();
    test::RecordingLog log;
    std::unique_ptr<PollCycle> poll;
    bool serviceOn = true;
    RecordingJobs jobs;
    // The aliases bind to `jobs`, which is declared just before them and so already exists.
    std::vector<int64_t> &taken = jobs.taken;
    std::vector<uint64_t> &takenFrom = jobs.takenFrom;
};

// Runs hand-backs until the timer is enabled again or the limit passes.
bool RunUntilTimerOn(test::TestQueue &queue, test::FakeTimer &timer)
{
    // Returns false when the queue's limit passes without the timer being enabled again.
    return queue.runUntil([&] { return timer.isEnabled(); });
}

} // namespace

TEST_F(PollCycleTest, EmptyArrayLogsOnlyTheReplyAndTakesTheNormalInterval)
{
    poll->TimerPollTimer();
    // The timer is off while a request is out. It comes back only through work handed back on the
    // queue.
    EXPECT_FALSE(timer.isEnabled());
    ASSERT_TRUE(RunUntilTimerOn(*queue, timer));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"RespText: []"}));
    EXPECT_EQ(timer.interval(), 30000u);
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The pass value is the double-encoded form: "#" becomes "%2523" and "(" becomes "%28".
    EXPECT_EQ(requests[0].body, "pass=KmTrW8080*%2523%28456&token=test-client-token&tulmoId=12&pcId=1");
}

TEST_F(PollCycleTest, ObjectElementsGoToTheIntakeInOrder)
{
    // Numbers, strings and null are not jobs. Only the objects with ids 5 and 6 are taken, and
    // both carry poll number 1.
    setPollReply(200, R"([{"id":5},7,{"id":6},"x",null])");
    poll->TimerPollTimer();
    ASSERT_TRUE(RunUntilTimerOn(*queue, timer));
    EXPECT_EQ(taken, (std::vector<int64_t>{5, 6}));
    EXPECT_EQ(takenFrom, (std::vector<uint64_t>{1, 1}));
}

TEST_F(PollCycleTest, RepliesThatAreNotAnArray)
{
    struct Case {
        int status;
        const char *body;
        const char *line;
        uint32_t interval;
    };
    // The non-array 200 replies keep the normal interval of 30000 ms. Only the 503 takes the error
    // interval of 7000 ms. The body is logged as received, newline included.
    const Case cases[] = {
        {200, R"({"id":1})", "Expected JSON Array but received different structure", 30000},
        {200, "garbage", "Invalid JSON response", 30000},
        {200, "", "Invalid JSON response", 30000},
        {503, "busy\nnow", "HTTP Error: 503", 7000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        setPollReply(c.status, c.body);
        // The timer is switched off before each case, so RunUntilTimerOn waits for this case's
        // re-enable rather than seeing the one left by the previous case.
        timer.setEnabled(false);
        const size_t before = log.lines().size();
        poll->TimerPollTimer();
        ASSERT_TRUE(RunUntilTimerOn(*queue, timer));
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 2);
        EXPECT_EQ(lines[before], std::string("RespText: ") + c.body);
        EXPECT_EQ(lines[before + 1], c.line);
        EXPECT_EQ(timer.interval(), c.interval);
    }
    EXPECT_TRUE(taken.empty());
}

TEST_F(PollCycleTest, NetworkErrorLogsTheTransportText)
{
    client.apiBaseUrl = service.apiUrl();
    // With the service stopped, the request fails before any status arrives. The log then shows
    // only the transport's text, and the error interval applies.
    service.stop();
    poll->TimerPollTimer();
    ASSERT_TRUE(RunUntilTimerOn(*queue, timer));
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Network Error: ", 0), 0u);
    EXPECT_GT(lines[0].size(), std::string("Network Error: ").size());
    EXPECT_EQ(timer.interval(), 7000u);
}

TEST_F(PollCycleTest, SwitchedOffDuringAPollStillTakesTheReplyButLeavesTheTimerOff)
{
    service.addJob({.id = 41});
    poll->TimerPollTimer();
    // The switch goes off after the request is sent, so the reply still arrives and its job is
    // taken.
    serviceOn = false;
    ASSERT_TRUE(queue->runUntil([this] { return !taken.empty(); }));
    // The extra 200 ms give a late re-enable a chance to show up before the timer is checked.
    queue->runUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(taken, (std::vector<int64_t>{41}));
    EXPECT_FALSE(timer.isEnabled());
}

TEST_F(PollCycleTest, IntervalsOfZeroNeverStopPolling)
{
    // Intervals of 0 and -5 are not usable, so the defaults take their place instead of a
    // zero-length timer.
    intervals = {0, -5};
    poll->TimerPollTimer();
    ASSERT_TRUE(RunUntilTimerOn(*queue, timer));
    EXPECT_EQ(timer.interval(), kDefaultNormalIntervalMs);

    setPollReply(500, "x");
    timer.setEnabled(false);
    poll->TimerPollTimer();
    ASSERT_TRUE(RunUntilTimerOn(*queue, timer));
    EXPECT_EQ(timer.interval(), kDefaultErrorIntervalMs);
}

// A value of 0 or below gives the fallback. Otherwise the low 32 bits are kept, and if those are 0
// the fallback is used as well. For example, 2^32+1 keeps 1.
TEST(EffectiveIntervalTest, Table)
{
    EXPECT_EQ(EffectiveInterval(30000, 1), 30000u);
    EXPECT_EQ(EffectiveInterval(0, 60000), 60000u);
    EXPECT_EQ(EffectiveInterval(-1, 5000), 5000u);
    EXPECT_EQ(EffectiveInterval(4294967296LL, 5000), 5000u); // low 32 bits are 0
    EXPECT_EQ(EffectiveInterval(4294967297LL, 5000), 1u);
}

TEST_F(PollCycleTest, TheTimerComesBackOnlyOnceTheReplysJobsAreDone)
{
    service.addJob({.id = 41});
    jobs.holdJobs = true;
    poll->TimerPollTimer();
    // Waits until the cycle has handed its re-enable step to afterJobs, where the held jobs keep
    // it waiting.
    ASSERT_TRUE(queue->runUntil([this] { return !jobs.waiting.empty(); }));
    EXPECT_FALSE(timer.isEnabled());
    jobs.finish();
    EXPECT_TRUE(timer.isEnabled());
}

TEST_F(PollCycleTest, AReplyWithoutJobsIsHandledAtOnceWhileJobsPrint)
{
    // Another reply's jobs are under way: an error reply still logs and sets the error interval.
    jobs.running = true;
    setPollReply(503, "busy");
    poll->TimerPollTimer();
    ASSERT_TRUE(queue->runUntil([this] { return !jobs.waiting.empty(); }));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"RespText: busy", "HTTP Error: 503"}));
    EXPECT_EQ(timer.interval(), 7000u);
    // The error reply is never handed to takeReply, yet its re-enable still waits behind the jobs
    // already running.
    EXPECT_EQ(jobs.replies, 0);
    EXPECT_FALSE(timer.isEnabled());
    jobs.finish();
    EXPECT_TRUE(timer.isEnabled());
}

TEST_F(PollCycleTest, GoingAwayCancelsARequestUnderWayAndJoinsItsWorker)
{
    fake::Fault slow;
    slow.type = fake::FaultType::Delay;
    slow.delayMs = 15000;
    // The poll reply is held back 15000 ms, so the request is still open when the cycle is
    // destroyed.
    service.setFault(fake::RequestKind::Poll, slow);
    poll->TimerPollTimer();
    ASSERT_TRUE(service.waitForRequests(1, std::chrono::seconds(10)));
    // The reply would take 15 s; the cycle's end cancels the request instead of waiting for it
    // (or leaving a thread behind). The limit is far above the second it takes.
    const auto before = std::chrono::steady_clock::now();
    poll.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(8));
    // Any hand-backs the worker queued before being joined run now. They must do nothing and take
    // no jobs.
    queue->runPending(); // the worker's hand-backs find the cycle gone and do nothing
    EXPECT_TRUE(taken.empty());
}
