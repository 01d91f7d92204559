#include "platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <thread>

extern char **environ;

namespace tulmo::platform {

namespace {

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

// The child's side of start(), between fork and exec: only async-signal-safe calls. Any failure
// sends its errno through reportFd and ends the child with 127.
[[noreturn]] void execChild(const char *program, char *const argv[], int reportFd, pid_t parent, int maxFd)
{
    const auto fail = [reportFd] [[noreturn]] {
        const int error = errno;
        (void)!write(reportFd, &error, sizeof error);
        _exit(127);
    };
    // The tool ends with the agent, whatever ends the agent (a kill included), so it never
    // prints on as an orphan whose print nobody records. The agent may already have gone before
    // this call: then the tool must not start at all.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        fail();
    if (getppid() != parent) {
        errno = ESRCH;
        fail();
    }
    // The agent's own signal handlers, mask and ignored signals (SIGPIPE for network code) must
    // not reach the tool.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &defaultAction, nullptr);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    if (sigprocmask(SIG_SETMASK, &noSignals, nullptr) != 0)
        fail();

    const int nullFd = open("/dev/null", O_RDONLY);
    if (nullFd < 0 || dup2(nullFd, STDIN_FILENO) < 0)
        fail();
    // Descriptors opened by libraries without close-on-exec must not reach the tool either; the
    // report pipe closes itself at exec.
    const auto closeRange = [maxFd](int first, int last) {
        if (first <= last && syscall(SYS_close_range, first, last, 0) != 0)
            for (int fd = first; fd <= std::min(last, maxFd); ++fd)
                close(fd);
    };
    closeRange(STDERR_FILENO + 1, reportFd - 1);
    closeRange(reportFd + 1, INT_MAX);
    execve(program, argv, environ);
    fail();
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
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    // Everything the child needs is ready before fork: after it, the child may not allocate.
    int report[2] = {-1, -1};
    if (pipe2(report, O_CLOEXEC) != 0) {
        errorCode = static_cast<uint32_t>(errno);
        return {};
    }
    const long openMax = sysconf(_SC_OPEN_MAX);
    const int maxFd = static_cast<int>(std::clamp(openMax, 1024L, 65536L)) - 1;
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid == 0)
        execChild(program.c_str(), argv.data(), report[1], parent, maxFd);
    const int forkErrno = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        errorCode = static_cast<uint32_t>(forkErrno);
        return {};
    }

    // The pipe closes at exec with nothing in it; a failure before sends its errno.
    int childErrno = 0;
    ssize_t n;
    do {
        n = read(report[0], &childErrno, sizeof childErrno);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof childErrno)) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errorCode = static_cast<uint32_t>(childErrno);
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
