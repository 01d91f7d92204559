// Starting an outside program and waiting for it with a time-out: the agent's only use is the
// PDF print tool. The program gets its arguments as a vector (never through a shell), no window,
// standard input from the null device, the agent's environment and current directory, and no
// descriptors of the agent beyond standard output and error. The program never outlives the
// agent: on Linux it gets SIGKILL when the thread that started it ends, on Windows it runs in a
// job object that ends it when the agent's last handle goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tulmo::platform {

// Exit code reported for a program ended by a signal: the signal number with the two top bits
// set, the shape of a Windows crash status. A normal exit on POSIX is 0..255, so it can never
// be taken for success or for an ordinary exit code.
constexpr uint32_t kSignalExitBase = 0xC0000000u;

// Waiting for ever, as the Windows INFINITE time-out.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class ChildProcess {
public:
    enum class WaitResult {
        Exited,   // the program has ended; exitCode() reads its code
        TimedOut, // still running after the time-out
        Failed,   // the wait itself failed; errorCode says why
    };

    // Starts program (a path, not searched in PATH) with the given arguments. On failure the
    // result is not started() and errorCode holds the system error (errno of fork, exec or the steps between,
    // or the last error of CreateProcessW).
    [[nodiscard]] static ChildProcess start(const std::string &program,
                                            const std::vector<std::string> &arguments, uint32_t &errorCode);

    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&other) noexcept;
    // A program still running is ended (SIGKILL; TerminateProcess on Windows) and reaped before
    // this returns, so neither a zombie nor a thread waiting for it stays behind; a program can't
    // refuse either, so this takes moments.
    ~ChildProcess();

    bool started() const noexcept { return m_pid > 0; }
    uint32_t processId() const noexcept { return m_pid > 0 ? static_cast<uint32_t>(m_pid) : 0; }

    // Waits up to timeoutMs (kWaitForever: no limit): on a pidfd, without polling in a loop; where
    // the system gives none (a kernel before 5.3, a seccomp filter), by asking waitpid every few
    // milliseconds.
    [[nodiscard]] WaitResult wait(uint32_t timeoutMs, uint32_t &errorCode);
    // After wait() said Exited: the exit code of a normal exit, or kSignalExitBase | signal.
    // False (errorCode set) when the status could not be read.
    [[nodiscard]] bool exitCode(uint32_t &code, uint32_t &errorCode);
    // Ends the program at once (SIGKILL; TerminateProcess with exit code 1) without waiting for it.
    [[nodiscard]] bool terminate(uint32_t &errorCode);

private:
    void release() noexcept;

    int m_pid = -1;
    int m_pidfd = -1;
    void *m_process = nullptr; // Windows: the process handle
    bool m_reaped = false;
    uint32_t m_exitCode = 0;
};

// Tests only: false makes programs started afterwards be waited for as on a system without
// pidfd_open, so that path runs on this one too.
void SetPidfdAllowed(bool allowed);

} // namespace tulmo::platform
