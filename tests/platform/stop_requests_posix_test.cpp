#include "platform/stop_requests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <signal.h>
#include <string>
#include <vector>

namespace {

using tulmo::platform::StopRequests;

// Each signal arrives as a named request on the watcher's thread, and the process lives on;
// once the watcher goes, the earlier handling is back.
TEST(StopRequests, SignalsBecomeNamedRequestsUntilTheWatcherGoes)
{
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> names;
    struct sigaction before {};
    sigaction(SIGHUP, nullptr, &before);
    {
        StopRequests requests([&](const std::string &name) {
            const std::lock_guard lock(mutex);
            names.push_back(name);
            arrived.notify_all();
        });
        ASSERT_TRUE(requests.watching());
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            std::unique_lock lock(mutex);
            const size_t want = names.size() + 1;
            lock.unlock();
            ASSERT_EQ(raise(signal), 0);
            lock.lock();
            ASSERT_TRUE(
                arrived.wait_for(lock, std::chrono::seconds(5), [&] { return names.size() >= want; }));
        }
    }
    EXPECT_EQ(names, (std::vector<std::string>{"SIGTERM", "SIGINT", "SIGHUP"}));
    struct sigaction after {};
    sigaction(SIGHUP, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
