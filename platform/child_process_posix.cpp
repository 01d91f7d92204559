#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

extern char **environ;

namespace tulmo::platform {

namespace {

// posix_spawn attributes and file actions, each freed on every path.
class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = posix_spawnattr_init(&m_attr) == 0; }
    ~SpawnAttributes()
    {
        if (m_ok)
            posix_spawnattr_destroy(&m_attr);
    }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
    posix_spawnattr_t *get() { return m_ok ? &m_attr : nullptr; }

private:
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

class SpawnFileActions {
public:
    SpawnFileActions() { m_ok = posix_spawn_file_actions_init(&m_actions) == 0; }
    ~SpawnFileActions()
    {
        if (m_ok)
            posix_spawn_file_actions_destroy(&m_actions);
    }
    SpawnFileActions(const SpawnFileActions &) = delete;
    SpawnFileActions &operator=(const SpawnFileActions &) = delete;
    posix_spawn_file_actions_t *get() { return m_ok ? &m_actions : nullptr; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

std::atomic<bool> g_pidfdAllowed{true};

// Called through syscall(): older C libraries lack the wrappers or declare them without C linkage.
int openPidfd(pid_t pid)
{
    if (!g_pidfdAllowed.load()) {
        errno = ENOSYS;
        return -1;
    }
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int sendSignal(int pidfd, int signal)
{
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

uint32_t decodeStatus(int status)
{
    if (WIFEXITED(status))
        return static_cast<uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return kSignalExitBase | static_cast<uint32_t>(WTERMSIG(status));
    return kSignalExitBase;
}

// The wait without a pidfd: waitid every few milliseconds. WNOWAIT leaves the ended program
// unreaped, so its pid stays ours until exitCode() takes the status, as with a pidfd.
ChildProcess::WaitResult waitByPolling(pid_t pid, uint32_t timeoutMs, uint32_t &errorCode)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR)
                continue;
            errorCode = static_cast<uint32_t>(errno);
            return ChildProcess::WaitResult::Failed;
        }
        if (info.si_pid == pid)
            return ChildProcess::WaitResult::Exited;
        if (timeoutMs != kWaitForever) {
            const auto now = Clock::now();
            if (now >= deadline)
                return ChildProcess::WaitResult::TimedOut;
            // Rounded up: the time-out is never reported before it has passed.
            pause = std::min(pause, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

} // namespace

void SetPidfdAllowed(bool allowed)
{
    g_pidfdAllowed.store(allowed);
}

ChildProcess ChildProcess::start(const std::string &program, const std::vector<std::string> &arguments,
                                 uint32_t &errorCode)
{
    errorCode = 0;
    SpawnAttributes attributes;
    SpawnFileActions actions;
    if (attributes.get() == nullptr || actions.get() == nullptr) {
        errorCode = ENOMEM;
        return {};
    }

    // The agent's own signal mask and ignored signals (SIGPIPE for network code) must not leak
    // into the tool.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    int rc = posix_spawnattr_setsigmask(attributes.get(), &noSignals);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(attributes.get(), &allSignals);
    if (rc == 0)
        rc = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc == 0)
        rc = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Descriptors opened by libraries without close-on-exec must not reach the tool either.
    if (rc == 0)
        rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    if (rc != 0) {
        errorCode = static_cast<uint32_t>(rc);
        return {};
    }

    std::vector<char *> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    pid_t pid = -1;
    rc = posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    if (rc != 0) {
        errorCode = static_cast<uint32_t>(rc);
        return {};
    }

    ChildProcess child;
    child.m_pid = pid;
    // The child is not reaped before we say so, so its pid cannot be reused under the pidfd.
    // Without one (a kernel before 5.3, a seccomp filter) the waits fall back to waitid.
    child.m_pidfd = openPidfd(pid);
    return child;
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : m_pid(other.m_pid), m_pidfd(other.m_pidfd), m_reaped(other.m_reaped), m_exitCode(other.m_exitCode)
{
    other.m_pid = -1;
    other.m_pidfd = -1;
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    if (this != &other) {
        release();
        m_pid = other.m_pid;
        m_pidfd = other.m_pidfd;
        m_reaped = other.m_reaped;
        m_exitCode = other.m_exitCode;
        other.m_pid = -1;
        other.m_pidfd = -1;
    }
    return *this;
}

ChildProcess::~ChildProcess()
{
    release();
}

void ChildProcess::release() noexcept
{
    if (m_pid > 0 && !m_reaped) {
        // A program still running is ended and reaped here, so neither a zombie nor a thread
        // waiting for it outlives its holder. SIGKILL can't be refused, so this takes moments.
        int status = 0;
        pid_t rc;
        do {
            rc = waitpid(m_pid, &status, WNOHANG);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) {
            if (m_pidfd >= 0)
                sendSignal(m_pidfd, SIGKILL);
            else
                kill(m_pid, SIGKILL);
            while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    m_pid = -1;
    m_reaped = false;
}

ChildProcess::WaitResult ChildProcess::wait(uint32_t timeoutMs, uint32_t &errorCode)
{
    errorCode = 0;
    if (m_pid <= 0) {
        errorCode = ECHILD;
        return WaitResult::Failed;
    }
    if (m_reaped)
        return WaitResult::Exited;
    if (m_pidfd < 0)
        return waitByPolling(m_pid, timeoutMs, errorCode);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int pollTimeout = -1;
        if (timeoutMs != kWaitForever) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollTimeout = left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd pfd{m_pidfd, POLLIN, 0};
        const int rc = poll(&pfd, 1, pollTimeout);
        if (rc > 0)
            return WaitResult::Exited;
        if (rc == 0) {
            // poll may wake a little early on a large timeout split; only the deadline decides.
            if (timeoutMs != kWaitForever && Clock::now() >= deadline)
                return WaitResult::TimedOut;
            continue;
        }
        if (errno == EINTR)
            continue;
        errorCode = static_cast<uint32_t>(errno);
        return WaitResult::Failed;
    }
}

bool ChildProcess::exitCode(uint32_t &code, uint32_t &errorCode)
{
    errorCode = 0;
    if (m_pid <= 0) {
        errorCode = ECHILD;
        return false;
    }
    if (!m_reaped) {
        int status = 0;
        pid_t rc;
        do {
            rc = waitpid(m_pid, &status, WNOHANG);
        } while (rc < 0 && errno == EINTR);
        if (rc < 0) {
            errorCode = static_cast<uint32_t>(errno);
            return false;
        }
        if (rc == 0) {
            // Still running: like Windows, there is no exit code yet.
            errorCode = EBUSY;
            return false;
        }
        m_reaped = true;
        m_exitCode = decodeStatus(status);
    }
    code = m_exitCode;
    return true;
}

bool ChildProcess::terminate(uint32_t &errorCode)
{
    errorCode = 0;
    if (m_pid <= 0 || m_reaped) {
        errorCode = ESRCH;
        return false;
    }
    // Signalling through the pidfd can never hit a recycled pid; nor can kill(), as long as the
    // program is not reaped.
    if ((m_pidfd >= 0 ? sendSignal(m_pidfd, SIGKILL) : kill(m_pid, SIGKILL)) != 0) {
        errorCode = static_cast<uint32_t>(errno);
        return false;
    }
    return true;
}

} // namespace tulmo::platform
