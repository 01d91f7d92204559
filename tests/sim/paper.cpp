/*
 * Counts each ticket per job and route and logs it, adding its ticket number from the second on,
 * then calls onOut with the new count.
 */
#include "tests/sim/paper.h"

namespace tulmo::sim {

void Paper::out(int64_t job, const std::string &route, const std::string &how)
{
    const int count = ++m_count[{job, route}];
    ++m_total;
    m_history.add("paper: job " + std::to_string(job) + " on " + route + " (" + how + ")" +
                  (count > 1 ? ", ticket " + std::to_string(count) : ""));
    if (onOut)
        onOut(job, route, count);
}

int Paper::count(int64_t job, const std::string &route) const
{
    const auto it = m_count.find({job, route});
    return it == m_count.end() ? 0 : it->second;
}

} // namespace tulmo::sim
