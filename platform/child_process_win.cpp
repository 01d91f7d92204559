#include "platform/child_process.h"

#include "platform/command_line_win.h"
#include "platform/utf16_win.h"

#include <utility>

namespace tulmo::platform {

namespace {

HANDLE ProcessHandle(void *p)
{
    return static_cast<HANDLE>(p);
}

// One job object for every tool the agent starts, never closed: when the agent ends, however it
// ends, the system closes its last handle and ends every process still in it, so no tool prints
// on as an orphan whose print nobody records.
HANDLE ToolJob()
{
    static const HANDLE job = [] {
        HANDLE handle = CreateJobObjectW(nullptr, nullptr);
        if (handle == nullptr)
            return handle;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(handle, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(handle);
            return HANDLE{nullptr};
        }
        return handle;
    }();
    return job;
}

} // namespace

ChildProcess ChildProcess::start(const std::string &program, const std::vector<std::string> &arguments,
                                 uint32_t &errorCode)
{
    errorCode = 0;
    std::wstring commandLine = CommandLineOf(program, arguments);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    // No handles are inherited; the agent's environment and current folder are. The program
    // starts suspended and runs only once it is in the job, so nothing of it escapes the job.
    const HANDLE job = ToolJob();
    const DWORD flags = CREATE_NO_WINDOW | (job != nullptr ? CREATE_SUSPENDED : 0);
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                        &startup, &info)) {
        errorCode = GetLastError();
        return {};
    }
    if (job != nullptr) {
        // A job the agent itself runs in may refuse (before Windows 8 jobs don't nest): the tool
        // then runs as before rather than not at all.
        (void)AssignProcessToJobObject(job, info.hProcess);
        ResumeThread(info.hThread);
    }
    CloseHandle(info.hThread);

    ChildProcess child;
    child.m_pid = static_cast<int>(info.dwProcessId);
    child.m_process = info.hProcess;
    return child;
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)), m_process(std::exchange(other.m_process, nullptr))
{
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    if (this != &other) {
        release();
        m_pid = std::exchange(other.m_pid, -1);
        m_process = std::exchange(other.m_process, nullptr);
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    release();
}

// A program still running is ended first, as on POSIX systems: nothing its holder started
// outlives the holder.
void ChildProcess::release() noexcept
{
    if (m_process != nullptr) {
        const HANDLE process = ProcessHandle(m_process);
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && TerminateProcess(process, 1))
            WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
    m_process = nullptr;
    m_pid = -1;
}

ChildProcess::WaitResult ChildProcess::wait(uint32_t timeoutMs, uint32_t &errorCode)
{
    errorCode = 0;
    if (m_process == nullptr) {
        errorCode = ERROR_INVALID_HANDLE;
        return WaitResult::Failed;
    }
    const DWORD rc = WaitForSingleObject(ProcessHandle(m_process), timeoutMs);
    switch (rc) {
    case WAIT_OBJECT_0:
        return WaitResult::Exited;
    case WAIT_TIMEOUT:
        return WaitResult::TimedOut;
    case WAIT_FAILED:
        errorCode = GetLastError();
        return WaitResult::Failed;
    default:
        errorCode = rc;
        return WaitResult::Failed;
    }
}

bool ChildProcess::exitCode(uint32_t &code, uint32_t &errorCode)
{
    errorCode = 0;
    if (m_process == nullptr) {
        errorCode = ERROR_INVALID_HANDLE;
        return false;
    }
    // A running program has no exit code yet (STILL_ACTIVE could also be a real one).
    if (WaitForSingleObject(ProcessHandle(m_process), 0) != WAIT_OBJECT_0) {
        errorCode = ERROR_INVALID_STATE;
        return false;
    }
    DWORD value = 0;
    if (!GetExitCodeProcess(ProcessHandle(m_process), &value)) {
        errorCode = GetLastError();
        return false;
    }
    code = value;
    return true;
}

bool ChildProcess::terminate(uint32_t &errorCode)
{
    errorCode = 0;
    if (m_process == nullptr) {
        errorCode = ERROR_INVALID_HANDLE;
        return false;
    }
    if (!TerminateProcess(ProcessHandle(m_process), 1)) {
        errorCode = GetLastError();
        return false;
    }
    return true;
}

} // namespace tulmo::platform
