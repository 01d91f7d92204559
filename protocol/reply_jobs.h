// Where the poll cycle hands a reply's jobs: the job pipeline in the program, a recorder in tests.
#pragma once

#include "protocol/json_value.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace tulmo {

class ReplyJobs {
public:
    virtual ~ReplyJobs() = default;
    // A reply's array with at least one object element; pollNumber: the poll it answered
    // (polls are numbered from 1 in the order they were started). Returns at once.
    virtual void takeReply(uint64_t pollNumber, std::shared_ptr<const JsonValue> array) = 0;
    // Runs step now when no reply's jobs run or wait, otherwise once they are done.
    virtual void afterJobs(std::function<void()> step) = 0;
};

} // namespace tulmo
