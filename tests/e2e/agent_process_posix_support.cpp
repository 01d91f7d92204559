// The agent as a child process on Linux: fork and exec, signals, wait statuses.
#include "tests/e2e/agent_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <stdexcept>

// The POSIX process environment, read by CurrentEnvironment.
extern char **environ;

namespace tulmo::e2e {

const char *const kAgentFileName = "TulmoPrinterService";

void CopyAgentProgram(const std::string &folder)
{
    // Copying with default options throws if the file already exists in folder.
    std::filesystem::copy_file(TULMO_AGENT_PROGRAM, folder + "/" + kAgentFileName);
}

std::map<std::string, std::string> CurrentEnvironment()
{
    std::map<std::string, std::string> environment;
    for (char **item = environ; *item; ++item) {
        const std::string text = *item;
        // Splits at the first '=', so values containing '=' keep them whole; entries without '='
        // are skipped.
        const size_t eq = text.find('=');
        if (eq != std::string::npos)
            environment[text.substr(0, eq)] = text.substr(eq + 1);
    }
    return environment;
}

AgentProcess::AgentProcess(const std::string &program, const std::string &workingDirectory,
                           const std::map<std::string, std::string> &environment,
                           const std::string &stderrPath, const std::vector<std::string> &arguments)
    : m_stderrPath(stderrPath)
{
    // Everything the child needs is prepared before fork: after it only system calls run.
    std::vector<std::string> envText;
    for (const auto &[name, value] : environment)
        envText.push_back(name + "=" + value);
    // argv and envp point into envText and argvText, which live until the constructor returns;
    // execve copies what they hold.
    std::vector<char *> envp;
    for (std::string &item : envText)
        envp.push_back(item.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &item : argvText)
        argv.push_back(item.data());
    argv.push_back(nullptr);

    // O_CLOEXEC keeps these descriptors out of the agent; the dup2 copies below are not
    // close-on-exec, so only standard input, output and error reach it.
    const int errFd = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int nullFd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (errFd < 0 || nullFd < 0)
        throw std::runtime_error("cannot open the agent's output files");

    // Taken before fork: if the parent died before prctl ran, the child now has another parent and
    // would never get the signal, so it exits with 126.
    const pid_t parent = getpid();
    m_pid = fork();
    if (m_pid == 0) {
        // A test killed by its time-out must not leave an agent behind.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(126);
        if (chdir(workingDirectory.c_str()) != 0)
            _exit(125);
        dup2(nullFd, STDIN_FILENO);
        dup2(nullFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        // Exit codes 125, 126 and 127 tell a failed chdir, a lost parent and a failed execve
        // apart.
        _exit(127);
    }
    // The parent closes its copies whether or not fork succeeded, so no descriptor is left open on
    // failure.
    close(errFd);
    close(nullFd);
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
}

AgentProcess::~AgentProcess()
{
    kill();
}

bool AgentProcess::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // WNOHANG checks without blocking; a reaped status is kept for exitCode.
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) {
        m_pid = -1;
        m_status = status;
        return false;
    }
    return true;
}

int AgentProcess::exitCode() const
{
    // An agent ended by a signal, or reaped only by signalAndReap, which keeps no status, gives
    // -1.
    return m_status >= 0 && WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

void AgentProcess::signalAndReap(int signal)
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, signal);
    int status = 0;
    // waitpid is retried while a signal interrupts it, so the child is always reaped and leaves no
    // zombie.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
}

void AgentProcess::stop()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Five seconds of grace after SIGTERM; waitForExit reaps and records the status if the agent
    // ends within it.
    if (!waitForExit(5s))
        signalAndReap(SIGKILL);
}

void AgentProcess::kill()
{
    signalAndReap(SIGKILL);
}

long AgentProcess::residentKb() const
{
    // Once the agent has ended, m_pid is -1, so the file does not open and the result is -1.
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return -1;
}

} // namespace tulmo::e2e
