// Every ticket that came out of a printer in the run, by job and route.
#pragma once

#include "tests/sim/history.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace tulmo::sim {

class Paper {
public:
    explicit Paper(History &history) : m_history(history) {}

    // A ticket of job on route (the route's record key) came out; how: which printer and way.
    void out(int64_t job, const std::string &route, const std::string &how);
    [[nodiscard]] int count(int64_t job, const std::string &route) const;
    [[nodiscard]] uint64_t total() const { return m_total; }
    [[nodiscard]] const std::map<std::pair<int64_t, std::string>, int> &all() const { return m_count; }

    // Told of each ticket after it is counted (the invariants).
    std::function<void(int64_t job, const std::string &route, int count)> onOut;

private:
    History &m_history;
    std::map<std::pair<int64_t, std::string>, int> m_count;
    uint64_t m_total = 0;
};

} // namespace tulmo::sim
