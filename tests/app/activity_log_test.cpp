// The activity log: the showLog gate, the direct line, and lines from other threads keeping
// their order with the main thread's.
#include "app/activity_log.h"
#include "app/log_line.h"
#include "tests/support/test_queue.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tulmo;

namespace {

// Lines the log shows land in control; anything posted to the queue waits until the test calls
// runPending.
struct ActivityLogFixture {
    std::shared_ptr<test::TestQueue> queue = std::make_shared<test::TestQueue>();
    std::vector<std::string> control;
    ActivityLog log{queue, [this](const std::string &line) { control.push_back(line); }};
};

} // namespace

TEST(ActivityLog, GateAndDirectLine)
{
    ActivityLogFixture f;
    // Before setShowLog(true), addLog shows nothing, while appendDirect reaches control regardless
    // of the gate.
    f.log.addLog("hidden");
    f.log.appendDirect("success print 5");
    f.log.setShowLog(true);
    f.log.addLog("shown");
    EXPECT_EQ(f.control, (std::vector<std::string>{"success print 5", "shown"}));
}

TEST(ActivityLog, LinesFromAWorkerKeepTheirOrderWithTheMainThread)
{
    ActivityLogFixture f;
    f.log.setShowLog(true);
    f.log.addLog("main 1");
    std::thread worker([&] {
        f.log.addLog("worker 1");
        // What the worker hands back after its line runs after it.
        f.queue->post([&] { f.log.addLog("main 2"); });
        f.log.addLog("worker 2");
    });
    worker.join();
    // The worker's lines are posted to the queue, not shown on its thread, so control holds only
    // the main line until the queue runs.
    EXPECT_EQ(f.control, (std::vector<std::string>{"main 1"})); // nothing touched off the main thread
    f.queue->runPending();
    // The post made between the worker's two lines runs between them, so queue order is the order
    // the lines were logged.
    EXPECT_EQ(f.control, (std::vector<std::string>{"main 1", "worker 1", "main 2", "worker 2"}));
}

TEST(ActivityLog, TheRecordGetsEveryLineWhateverShowLogSays)
{
    ActivityLogFixture f;
    std::vector<std::string> record;
    f.log.setRecord([&](const std::string &line) { record.push_back(line); });
    f.log.addLog("hidden");
    std::thread worker([&] { f.log.addLog("from worker"); });
    worker.join();
    f.queue->runPending();
    f.log.appendDirect("success print 5");
    // The record gets the hidden line and the worker's line too, while control gets only the
    // direct line because showLog stayed false.
    EXPECT_EQ(record, (std::vector<std::string>{"hidden", "from worker", "success print 5"}));
    EXPECT_EQ(f.control, (std::vector<std::string>{"success print 5"}));
}

TEST(ActivityLog, AHugeLineReachesTheRecordClippedAsTheWindowShowsIt)
{
    // A line of over a mebibyte, far past kMaxLogLineBytes, is expected back from ClipLogLine
    // within 100 bytes of that limit.
    const std::string huge = "RespText: [\"" + std::string(1 << 20, 'x') + "\"]";
    const std::string clipped = ClipLogLine(huge);
    ASSERT_LT(clipped.size(), kMaxLogLineBytes + 100);
    for (const bool onWorker : {false, true}) {
        ActivityLogFixture f;
        std::vector<std::string> record;
        f.log.setRecord([&](const std::string &line) { record.push_back(line); });
        f.log.setShowLog(true);
        if (onWorker)
            std::thread([&] { f.log.addLog(huge); }).join();
        else
            f.log.addLog(huge);
        f.queue->runPending();
        f.log.appendDirect(huge);
        // Both paths, addLog from either thread and appendDirect, hand the record the same clipped
        // text, and with showLog on the window shows exactly that.
        EXPECT_EQ(record, (std::vector<std::string>{clipped, clipped})) << "worker: " << onWorker;
        EXPECT_EQ(f.control, record) << "worker: " << onWorker;
    }
}
