/*
 * Collects items posted from any thread and runs them, oldest first, only on the thread that calls
 * runUntil or runPending. Each item is taken out under the lock but run with the lock released, so
 * an item may post more items without deadlock.
 */
#include "tests/support/test_queue.h"

namespace tulmo::test {

void TestQueue::post(std::function<void()> item)
{
    {
        std::lock_guard lock(m_mutex);
        m_items.push_back(std::move(item));
    }
    m_wake.notify_all();
}

bool TestQueue::runUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        std::function<void()> item;
        {
            std::unique_lock lock(m_mutex);
            // This returns false only when the deadline passed with the queue still empty. The
            // answer is then done() itself, so a condition that another thread made true meanwhile
            // still counts as success.
            if (!m_wake.wait_until(lock, deadline, [this] { return !m_items.empty(); }))
                return done();
            item = std::move(m_items.front());
            m_items.pop_front();
        }
        item();
    }
    return true;
}

void TestQueue::runPending()
{
    for (;;) {
        std::function<void()> item;
        {
            std::lock_guard lock(m_mutex);
            if (m_items.empty())
                return;
            item = std::move(m_items.front());
            m_items.pop_front();
        }
        item();
    }
}

size_t TestQueue::size()
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

} // namespace tulmo::test
