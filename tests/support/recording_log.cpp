/*
 * Keeps every logged line, oldest first, behind one mutex, so other threads can add lines while a
 * test reads; lines() hands back a copy, not a live view.
 */
#include "tests/support/recording_log.h"

#include <algorithm>

namespace tulmo::test {

void RecordingLog::addLog(const std::string &line)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back(line);
}

void RecordingLog::appendDirect(const std::string &line)
{
    // Direct lines go into the same list as ordinary ones, so a test cannot tell the two apart.
    addLog(line);
}

std::vector<std::string> RecordingLog::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool RecordingLog::contains(const std::string &line) const
{
    std::lock_guard lock(m_mutex);
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
}

void RecordingLog::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace tulmo::test
