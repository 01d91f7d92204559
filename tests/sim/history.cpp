/*
 * Records timestamped lines in a bounded deque, echoing them when verbose, and renders the kept
 * tail with a note of what was dropped.
 */
#include "tests/sim/history.h"

namespace tulmo::sim {

void History::add(const std::string &line)
{
    const Ms now = m_scheduler.now();
    char stamp[32];
    // Seconds padded to six places, then milliseconds: now 1234567 gives "  1234.567 ".
    std::snprintf(stamp, sizeof(stamp), "%6lld.%03lld ", static_cast<long long>(now / 1000),
                  static_cast<long long>(now % 1000));
    std::string entry = stamp + line;
    if (m_verbose)
        std::fprintf(stdout, "%s\n", entry.c_str());
    m_lines.push_back(std::move(entry));
    // Keeps only the newest m_keep lines.
    if (m_lines.size() > m_keep) {
        m_lines.pop_front();
        ++m_dropped;
    }
}

std::string History::text() const
{
    std::string text;
    if (m_dropped)
        text += "  (" + std::to_string(m_dropped) + " earlier lines left out; --verbose shows them all)\n";
    for (const std::string &line : m_lines)
        text += "  " + line + "\n";
    return text;
}

} // namespace tulmo::sim
