// Downloaded invoices wait here until their time is up, then one owned thread deletes them. When
// the owner goes (a normal quit), the files still waiting are deleted at once and the thread is
// joined, so no customer's invoice stays behind in the temporary folder.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace tulmo {

class PendingFiles {
public:
    explicit PendingFiles(uint32_t lifeMs);
    PendingFiles(const PendingFiles &) = delete;
    PendingFiles &operator=(const PendingFiles &) = delete;
    ~PendingFiles();

    // path is deleted lifeMs from now (if it still exists then). Safe on any thread.
    void add(std::string path);
    [[nodiscard]] size_t waiting() const;

private:
    using Clock = std::chrono::steady_clock;
    struct File {
        Clock::time_point due;
        std::string path;
    };

    void run(std::stop_token stop);

    const std::chrono::milliseconds m_life;
    mutable std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<File> m_files; // in due order: every file lives equally long
    std::jthread m_thread;    // last: started once everything it uses exists
};

} // namespace tulmo
