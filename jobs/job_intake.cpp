#include "jobs/job_intake.h"

namespace tulmo {

namespace {

constexpr size_t kConfirmedMemory = 4096;

int32_t low32(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

} // namespace

JobIntake::JobIntake(TDataModule1 &store, PrintDispatch &dispatch, LogSink &log,
                     PrintDispatch::ConfirmFn confirm, std::function<uint64_t()> pollsStarted)
    : m_store(store), m_dispatch(dispatch), m_log(log), m_confirm(std::move(confirm)),
      m_pollsStarted(std::move(pollsStarted))
{
}

bool JobIntake::confirm(int64_t id)
{
    const bool accepted = m_confirm(id);
    if (accepted) {
        if (m_confirmed.find(id) == m_confirmed.end()) {
            m_confirmedOrder.push_back(id);
            if (m_confirmedOrder.size() > kConfirmedMemory) {
                m_confirmed.erase(m_confirmedOrder.front());
                m_confirmedOrder.pop_front();
            }
        }
        m_confirmed[id] = {m_pollsStarted ? m_pollsStarted() : 0, m_currentPoll};
    }
    return accepted;
}

// A reply that was sent before the service accepted a job's confirmation still lists that job.
// Such a reply can reach us after the confirmation when it waited for a running dispatch; taking
// the job from it would print it a second time.
bool JobIntake::isStaleListing(int64_t id, uint64_t pollNumber) const
{
    const auto it = m_confirmed.find(id);
    if (it == m_confirmed.end())
        return false;
    return pollNumber <= it->second.pollsStartedThen && pollNumber != it->second.duringReplyOf;
}

void JobIntake::runSrvTask(const JsonValue &job, uint64_t pollNumber)
{
    m_currentPoll = pollNumber;
    m_log.addLog("runSrvTask");
    const int64_t id = JsonInt64(&job, "id");
    const int32_t jobTyp = low32(JsonInt64(&job, "jobTyp"));
    const int64_t finId = JsonInt64(&job, "finId");
    const int64_t factorId = JsonInt64(&job, "factorId");
    if (jobTyp != 0)
        return;
    if (isStaleListing(id, pollNumber))
        return;
    // A reply that lists a job twice gets it handled once; a failed printer is tried again at
    // the next listing, not twice in one.
    if (pollNumber != m_takenPoll) {
        m_takenPoll = pollNumber;
        m_takenInReply.clear();
    }
    if (!m_takenInReply.insert(id).second)
        return;

    // The id is bound, never written into the SQL text.
    Statement &lookup = m_store.UniQuery1;
    lookup.close();
    lookup.setSql("select id,jStatus from jobs where id = :id");
    lookup.bindInt64("id", id);
    lookup.open();
    if (!lookup.eof()) {
        if (lookup.fieldIsNull("jStatus"))
            return;
        const int64_t stored = lookup.fieldInt64("jStatus");
        if (stored == 0) {
            m_dispatch.GoToPrint(id, finId, factorId);
        } else if (stored == 1 && low32(JsonInt64(&job, "jStatus")) == 0) {
            // Printed here, but the service never took the confirmation: confirm again, never reprint.
            confirm(id);
        }
        return;
    }

    Statement &insert = m_store.UniQuery2;
    insert.close();
    insert.setSql("insert into jobs(id,dateStamp,timeStamp,finId,jobTyp,factorId,jStatus,posBank,posAmount) "
                  "values(:id,:dateStamp,:timeStamp,:finId,:jobTyp,:factorId,:jStatus,:posBank,:posAmount)");
    insert.bindInt64("id", id);
    insert.bindText("dateStamp", JsonStr(&job, "dateStamp"));
    insert.bindText("timeStamp", JsonStr(&job, "timeStamp"));
    insert.bindInt32("finId", low32(finId));
    insert.bindInt32("jobTyp", jobTyp);
    insert.bindInt32("factorId", low32(factorId));
    insert.bindInt32("jStatus", low32(JsonInt64(&job, "jStatus")));
    insert.bindInt32("posBank", low32(JsonInt64(&job, "posBank")));
    insert.bindInt32("posAmount", low32(JsonInt64(&job, "posAmount")));
    insert.execute();
    m_dispatch.GoToPrint(id, finId, factorId);
}

} // namespace tulmo
