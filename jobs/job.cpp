/*
 * Builds a Job from one job element of a poll reply, keeping the 64-bit ids whole and cutting the
 * other numbers to 32 bits with Low32.
 */
#include "jobs/job.h"

namespace tulmo {

Job DecodeJob(const JsonValue &element)
{
    Job job;
    job.id = JsonInt64(&element, "id");
    // The type is cut to its low 32 bits before the check, so 4294967296 reads as 0 and is decoded
    // as a type 0 job.
    job.jobTyp = Low32(JsonInt64(&element, "jobTyp"));
    job.finId = JsonInt64(&element, "finId");
    job.factorId = JsonInt64(&element, "factorId");
    if (job.jobTyp != 0)
        return job; // nothing else of another type's job is read
    job.dateStamp = JsonStr(&element, "dateStamp");
    job.timeStamp = JsonStr(&element, "timeStamp");
    job.jStatus = Low32(JsonInt64(&element, "jStatus"));
    job.posBank = Low32(JsonInt64(&element, "posBank"));
    job.posAmount = Low32(JsonInt64(&element, "posAmount"));
    return job;
}

} // namespace tulmo
