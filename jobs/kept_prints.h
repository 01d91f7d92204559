// Prints that came out but whose record the store did not take (a full disk, an I/O error): kept
// in memory until it does, so the job is never printed on those routes again, and confirmed only
// once they are recorded.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace tulmo {

class KeptPrints {
public:
    void keep(int64_t id, const std::string &routeKey) { m_kept[id].insert(routeKey); }
    [[nodiscard]] bool holds(int64_t id) const { return m_kept.contains(id); }
    // The job's kept route keys (empty when none).
    [[nodiscard]] std::set<std::string> of(int64_t id) const;
    // Records the job's kept prints with record, one route at a time, dropping each once written;
    // an error from record leaves that one and the rest kept and is thrown on.
    template <typename Record> void recordEach(int64_t id, Record record);
    void forget(int64_t id) { m_kept.erase(id); }
    // All kept prints, of every job.
    [[nodiscard]] int count() const;

private:
    std::map<int64_t, std::set<std::string>> m_kept;
};

template <typename Record> void KeptPrints::recordEach(int64_t id, Record record)
{
    const auto kept = m_kept.find(id);
    if (kept == m_kept.end())
        return;
    std::set<std::string> &keys = kept->second;
    while (!keys.empty()) {
        record(*keys.begin());
        keys.erase(keys.begin());
    }
    m_kept.erase(kept);
}

} // namespace tulmo
