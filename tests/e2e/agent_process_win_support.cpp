// The agent as a child process on Windows: CreateProcessW with its own environment block and
// standard error in a file, TerminateProcess for both ways of ending it.
#include "tests/e2e/agent_harness.h"

#include "platform/command_line_win.h"
#include "platform/utf16_win.h"

#include <windows.h>
#include <psapi.h>

#include <filesystem>
#include <stdexcept>

namespace tulmo::e2e {

namespace fs = std::filesystem;

const char *const kAgentFileName = "TulmoPrinterService.exe";

void CopyAgentProgram(const std::string &folder)
{
    // The whole ready folder: the program, its DLLs and the Qt plugins it loads. Links where the
    // file system allows them, as the DLLs are large and every test has a sandbox of its own.
    const fs::path ready = fs::path(TULMO_AGENT_PROGRAM).parent_path();
    try {
        fs::copy(ready, folder, fs::copy_options::recursive | fs::copy_options::create_hard_links);
    } catch (const fs::filesystem_error &) {
        fs::copy(ready, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // The sandbox provisions a database of its own.
    fs::remove(fs::path(folder) / "TulmoSrv.db");
}

std::map<std::string, std::string> CurrentEnvironment()
{
    std::map<std::string, std::string> environment;
    wchar_t *block = GetEnvironmentStringsW();
    for (const wchar_t *item = block; item != nullptr && *item != L'\0'; item += wcslen(item) + 1) {
        const std::string text = platform::ToUtf8(item);
        const size_t eq = text.find('=', 1); // names like "=C:" begin with "="
        if (eq != std::string::npos)
            environment[text.substr(0, eq)] = text.substr(eq + 1);
    }
    FreeEnvironmentStringsW(block);
    return environment;
}

namespace {

std::wstring wide(const std::string &text)
{
    return platform::ToUtf16(text);
}

HANDLE inheritable(const std::wstring &path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

AgentProcess::AgentProcess(const std::string &program, const std::string &workingDirectory,
                           const std::map<std::string, std::string> &environment,
                           const std::string &stderrPath, const std::vector<std::string> &arguments)
    : m_stderrPath(stderrPath)
{
    std::wstring block;
    for (const auto &[name, value] : environment)
        block += wide(name + "=" + value) + L'\0';
    block += L'\0';
    std::wstring commandLine = platform::CommandLineOf(program, arguments);

    const HANDLE errFile = inheritable(wide(stderrPath), GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE nullFile = inheritable(L"NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    if (errFile == INVALID_HANDLE_VALUE || nullFile == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open the agent's output files");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullFile;
    startup.hStdOutput = nullFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), wide(workingDirectory).c_str(), &startup, &info);
    CloseHandle(errFile);
    CloseHandle(nullFile);
    if (!started)
        throw std::runtime_error("cannot start " + program + ": error " + std::to_string(GetLastError()));
    CloseHandle(info.hThread);
    m_process = info.hProcess;
    m_pid = static_cast<pid_t>(info.dwProcessId);
}

AgentProcess::~AgentProcess()
{
    kill();
    if (m_process != nullptr)
        CloseHandle(static_cast<HANDLE>(m_process));
}

bool AgentProcess::running()
{
    if (m_pid <= 0)
        return false;
    if (WaitForSingleObject(static_cast<HANDLE>(m_process), 0) != WAIT_OBJECT_0)
        return true;
    DWORD code = 0;
    m_status = GetExitCodeProcess(static_cast<HANDLE>(m_process), &code) ? static_cast<int>(code) : -1;
    m_pid = -1;
    return false;
}

int AgentProcess::exitCode() const
{
    return m_status;
}

void AgentProcess::signalAndReap(int)
{
    if (m_pid <= 0)
        return;
    TerminateProcess(static_cast<HANDLE>(m_process), 1);
    WaitForSingleObject(static_cast<HANDLE>(m_process), 10000);
    m_pid = -1;
}

// Windows has no polite signal for a window program without a console: both end it at once.
void AgentProcess::stop()
{
    signalAndReap(0);
}

void AgentProcess::kill()
{
    signalAndReap(0);
}

long AgentProcess::residentKb() const
{
    PROCESS_MEMORY_COUNTERS counters{};
    if (m_pid <= 0 || !GetProcessMemoryInfo(static_cast<HANDLE>(m_process), &counters, sizeof counters))
        return -1;
    return static_cast<long>(counters.WorkingSetSize / 1024);
}

} // namespace tulmo::e2e
