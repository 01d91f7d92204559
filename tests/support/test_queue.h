// A hand-back queue the test itself runs: items wait until the test pumps them.
#pragma once

#include "protocol/handback_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tulmo::test {

class TestQueue final : public HandBackQueue {
public:
    void post(std::function<void()> item) override;

    // Runs items as they come until done() holds; false when the limit passed first.
    bool runUntil(const std::function<bool()> &done,
                  std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Runs the items waiting now (and those they post), without waiting for more.
    void runPending();
    size_t size();

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_items;
};

} // namespace tulmo::test
