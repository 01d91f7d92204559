#include "platform/child_process.h"

#include "platform/utf16_win.h"

#include <utility>

namespace tulmo::platform {

namespace {

// One argument as the command-line parsers (CommandLineToArgvW, the C runtime's) read it back:
// quoted when it is empty or holds a blank or a quote; a quote is escaped with a backslash, and
// the backslashes before a quote or the closing quote are doubled.
std::wstring quoteArgument(const std::wstring &argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

HANDLE processHandle(void *p)
{
    return static_cast<HANDLE>(p);
}

} // namespace

ChildProcess ChildProcess::start(const std::string &program, const std::vector<std::string> &arguments,
                                 uint32_t &errorCode)
{
    errorCode = 0;
    // The program's own name is read up to the closing quote without escapes; it is quoted even
    // without blanks.
    std::wstring commandLine = L"\"" + toUtf16(program) + L"\"";
    for (const std::string &argument : arguments)
        commandLine += L' ' + quoteArgument(toUtf16(argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info{};
    // No handles are inherited; the agent's environment and current folder are.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info)) {
        errorCode = GetLastError();
        return {};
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

// Closing the handle leaves a running program running; the system keeps no zombie.
void ChildProcess::release() noexcept
{
    if (m_process != nullptr)
        CloseHandle(processHandle(m_process));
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
    const DWORD rc = WaitForSingleObject(processHandle(m_process), timeoutMs);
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
    if (WaitForSingleObject(processHandle(m_process), 0) != WAIT_OBJECT_0) {
        errorCode = ERROR_INVALID_STATE;
        return false;
    }
    DWORD value = 0;
    if (!GetExitCodeProcess(processHandle(m_process), &value)) {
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
    if (!TerminateProcess(processHandle(m_process), 1)) {
        errorCode = GetLastError();
        return false;
    }
    return true;
}

} // namespace tulmo::platform
