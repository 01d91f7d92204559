// Takes one job object of a poll reply: a new job is recorded and printed, a recorded job still
// at status 0 is printed again, every other job is left alone.
#pragma once

#include "jobs/print_dispatch.h"
#include "jobs/store/data_module.h"
#include "platform/log_sink.h"
#include "protocol/json_value.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace tulmo {

class JobIntake {
public:
    // confirm: ReportPrintSuccess; pollsStarted: how many polls have been started so far.
    JobIntake(TDataModule1 &store, PrintDispatch &dispatch, LogSink &log, PrintDispatch::ConfirmFn confirm,
              std::function<uint64_t()> pollsStarted);
    JobIntake(const JobIntake &) = delete;
    JobIntake &operator=(const JobIntake &) = delete;

    // pollNumber: the poll whose reply listed the job.
    void runSrvTask(const JsonValue &job, uint64_t pollNumber);

    // The dispatch's confirmation goes through here so the intake knows what was confirmed.
    bool confirm(int64_t id);

private:
    bool isStaleListing(int64_t id, uint64_t pollNumber) const;

    struct Confirmed {
        uint64_t pollsStartedThen; // polls started when the service accepted the confirmation
        uint64_t duringReplyOf;    // the poll whose reply was being handled
    };

    TDataModule1 &m_store;
    PrintDispatch &m_dispatch;
    LogSink &m_log;
    PrintDispatch::ConfirmFn m_confirm;
    std::function<uint64_t()> m_pollsStarted;
    uint64_t m_currentPoll = 0;
    std::unordered_map<int64_t, Confirmed> m_confirmed;
    uint64_t m_takenPoll = 0;
    std::unordered_set<int64_t> m_takenInReply; // ids of m_takenPoll's reply taken so far
    std::deque<int64_t> m_confirmedOrder;
};

} // namespace tulmo
