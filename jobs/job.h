// Decoding one job element of a poll reply into a Job, once. The integer rules live here: id,
// finId and factorId keep their 64 bits; the other numbers keep the low 32 bits of the value read.
#pragma once

#include "jobs/store/job_rows.h"
#include "protocol/json_value.h"

#include <cstdint>

namespace tulmo {

// The low 32 bits of value, as a signed number: how jobTyp, jStatus, posBank and posAmount are read.
[[nodiscard]] inline int32_t Low32(int64_t value)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Reads id, jobTyp, finId and factorId, in this order, then the rest for a job of type 0. A
// member holding a number with a fraction or an exponent throws; a missing one reads as 0 or
// the empty text.
[[nodiscard]] Job DecodeJob(const JsonValue &element);

} // namespace tulmo
