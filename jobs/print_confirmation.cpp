/*
 * Reports a job as printed and, only once the service accepts, deletes its row and writes the
 * success line directly to the log.
 */
#include "jobs/print_confirmation.h"

#include "jobs/store/job_prints.h"

namespace tulmo {

bool PrintConfirmation::ReportPrintSuccess(int64_t jobId)
{
    // A refused request returns false and leaves the row and the log untouched.
    if (!m_send(jobId))
        return false;
    DeleteJob(m_store, jobId);
    m_log.appendDirect("success print " + std::to_string(jobId));
    return true;
}

void PrintConfirmation::accepted(int64_t jobId, int64_t atMs, int64_t forgetBeforeMs)
{
    DeleteConfirmedJob(m_store, jobId, atMs, forgetBeforeMs);
    m_log.appendDirect("success print " + std::to_string(jobId));
}

} // namespace tulmo
