/*
 * Deletes files a fixed time after they are queued, on one background thread. add appends under
 * the mutex and wakes the thread. run sleeps until the front file is due or a stop is requested,
 * and drops the lock while deleting so that file work never blocks add. The destructor stops and
 * joins the thread first, then deletes whatever is left.
 */
#include "jobs/pending_files.h"

#include "platform/paths.h"

namespace tulmo {

namespace {

void DeleteQuietly(const std::string &path) noexcept
{
    try {
        if (platform::PathExists(path))
            (void)platform::RemoveFile(path);
    } catch (...) {
    }
}

} // namespace

PendingFiles::PendingFiles(uint32_t lifeMs)
    : m_life(lifeMs), m_thread([this](std::stop_token stop) { run(stop); })
{
}

PendingFiles::~PendingFiles()
{
    m_thread.request_stop();
    m_thread.join();
    for (const File &file : m_files)
        DeleteQuietly(file.path);
}

void PendingFiles::add(std::string path)
{
    {
        std::lock_guard lock(m_mutex);
        m_files.push_back({Clock::now() + m_life, std::move(path)});
    }
    m_wake.notify_all();
}

size_t PendingFiles::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_files.size();
}

void PendingFiles::run(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
        if (m_files.empty()) {
            m_wake.wait(lock, stop, [this] { return !m_files.empty(); });
            continue;
        }
        const Clock::time_point due = m_files.front().due;
        if (Clock::now() < due) {
            // The always-false predicate ignores add's wake-up: a new file is due no sooner than
            // the front one, so only the deadline or a stop ends the wait.
            m_wake.wait_until(lock, stop, due, [] { return false; });
            continue;
        }
        const std::string path = std::move(m_files.front().path);
        m_files.pop_front();
        lock.unlock();
        DeleteQuietly(path);
        lock.lock();
    }
}

} // namespace tulmo
