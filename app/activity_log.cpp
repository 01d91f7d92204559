#include "app/activity_log.h"

namespace tulmo {

ActivityLog::ActivityLog(std::shared_ptr<HandBackQueue> queue, AppendFn append)
    : m_queue(std::move(queue)), m_append(std::move(append)), m_mainThread(std::this_thread::get_id())
{
}

void ActivityLog::addLog(const std::string &line)
{
    if (!m_showLog)
        return;
    if (std::this_thread::get_id() == m_mainThread) {
        m_append(line);
        return;
    }
    m_queue->post([append = m_append, line] { append(line); });
}

void ActivityLog::appendDirect(const std::string &line)
{
    m_append(line);
}

} // namespace tulmo
