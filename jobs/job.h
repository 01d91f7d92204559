// Decoding one job element of a poll reply into a Job, once. The integer rules live here: id,
// finId and factorId keep their 64 bits; the other numbers keep the low 32 bits of the value read.
#pragma once

#include "jobs/store/job_rows.h"
#include "protocol/json_value.h"

namespace tulmo {

// Reads id, jobTyp, finId and factorId, in this order, then the rest for a job of type 0. A
// member holding a number with a fraction or an exponent throws; a missing one reads as 0 or
// the empty text.
[[nodiscard]] Job DecodeJob(const JsonValue &element);

} // namespace tulmo
