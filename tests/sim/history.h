// What happened in a run, line by line with its simulated time: the last lines are printed when
// an invariant breaks, every line with --verbose.
#pragma once

#include "tests/sim/scheduler.h"

#include <cstdio>
#include <deque>
#include <string>

namespace tulmo::sim {

class History {
public:
    History(const Scheduler &scheduler, bool verbose, size_t keep = 4000)
        : m_scheduler(scheduler), m_verbose(verbose), m_keep(keep)
    {
    }
    void add(const std::string &line);
    [[nodiscard]] std::string text() const;

private:
    const Scheduler &m_scheduler;
    bool m_verbose;
    size_t m_keep;
    std::deque<std::string> m_lines;
    uint64_t m_dropped = 0;
};

} // namespace tulmo::sim
