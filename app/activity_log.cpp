#include "app/activity_log.h"

#include "app/log_line.h"

namespace tulmo {

ActivityLog::ActivityLog(std::shared_ptr<HandBackQueue> queue, AppendFn append)
    : m_queue(std::move(queue)), m_append(std::move(append)), m_mainThread(std::this_thread::get_id())
{
}

void ActivityLog::addLog(const std::string &line)
{
    if (!m_showLog && !m_record)
        return;
    // Clipped here, on the thread that writes it: a megabyte reply then costs the window and the
    // support log no more than the few thousand bytes shown.
    std::string clipped = ClipLogLine(line);
    // One hand-back for both, so the file keeps the same order as the window.
    auto write = [append = m_showLog ? m_append : AppendFn{}, record = m_record](const std::string &text) {
        if (record)
            record(text);
        if (append)
            append(text);
    };
    if (std::this_thread::get_id() == m_mainThread) {
        write(clipped);
        return;
    }
    m_queue->post([write = std::move(write), line = std::move(clipped)] { write(line); });
}

void ActivityLog::appendDirect(const std::string &line)
{
    const std::string clipped = ClipLogLine(line);
    if (m_record)
        m_record(clipped);
    m_append(clipped);
}

} // namespace tulmo
