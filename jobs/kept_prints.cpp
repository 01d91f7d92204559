/*
 * Answers lookups on the kept prints: a job's route keys returned as a copy, and the total over
 * all jobs.
 */
#include "jobs/kept_prints.h"

namespace tulmo {

std::set<std::string> KeptPrints::of(int64_t id) const
{
    const auto kept = m_kept.find(id);
    return kept == m_kept.end() ? std::set<std::string>{} : kept->second;
}

int KeptPrints::count() const
{
    size_t count = 0;
    for (const auto &[id, keys] : m_kept)
        count += keys.size();
    return static_cast<int>(count);
}

} // namespace tulmo
