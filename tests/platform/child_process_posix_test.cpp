#include "platform/child_process.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tulmo::platform::ChildProcess;
using tulmo::testing::ScratchDir;

// Runs sh -c script and returns its exit code, failing the test when it doesn't end in 10 s.
uint32_t runShell(const std::string &script)
{
    uint32_t error = 0;
    ChildProcess child = ChildProcess::start("/bin/sh", {"-c", script}, error);
    EXPECT_TRUE(child.started()) << error;
    EXPECT_EQ(child.wait(10000, error), ChildProcess::WaitResult::Exited);
    uint32_t code = 0xFFFFFFFF;
    EXPECT_TRUE(child.exitCode(code, error)) << error;
    return code;
}

// True once pid names no process at all (not even a zombie), within a hard limit.
bool goneWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (kill(pid, 0) != 0 && errno == ESRCH)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(ChildProcess, ExitCodes)
{
    struct Case {
        const char *script;
        uint32_t expected;
    } cases[] = {
        {"exit 0", 0},
        {"exit 1", 1},
        {"exit 255", 255},
        // Killed by a signal: never mistaken for success or an ordinary code.
        {"kill -SEGV $$", tulmo::platform::kSignalExitBase | SIGSEGV},
        {"kill -TERM $$", tulmo::platform::kSignalExitBase | SIGTERM},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runShell(c.script), c.expected) << c.script;
}

TEST(ChildProcess, ArgumentsArriveUnchangedWithoutAShell)
{
    ScratchDir dir;
    const std::string out = dir.file("out");
    // printf receives each item as is: quotes, blanks and $(...) are plain text.
    uint32_t error = 0;
    ChildProcess child = ChildProcess::start(
        "/bin/sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, " -x", "", "a\"b", "$(touch pwned)"}, error);
    ASSERT_TRUE(child.started()) << error;
    ASSERT_EQ(child.wait(10000, error), ChildProcess::WaitResult::Exited);
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, " -x||a\"b|$(touch pwned)|");
}

TEST(ChildProcess, StandardInputIsNullAndNoDescriptorsLeak)
{
    // A descriptor of ours without close-on-exec must still not reach the child.
    const int leaky = open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 3);
    const std::string fd = std::to_string(leaky);
    // Our own standard input is a pipe for the moment, so only a redirection gives the null device.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int savedStdin = dup(0);
    ASSERT_GE(savedStdin, 0);
    ASSERT_EQ(dup2(pipeFds[0], 0), 0);
    const uint32_t stdinCheck = runShell("test \"$(readlink /proc/$$/fd/0)\" = /dev/null");
    dup2(savedStdin, 0);
    close(savedStdin);
    close(pipeFds[0]);
    close(pipeFds[1]);
    EXPECT_EQ(stdinCheck, 0u);
    EXPECT_EQ(runShell("test ! -e /proc/$$/fd/" + fd), 0u);
    close(leaky);
}

TEST(ChildProcess, StartFailuresCarryErrno)
{
    ScratchDir dir;
    const std::string plain = dir.file("plain");
    std::ofstream(plain) << "not a program";
    struct Case {
        std::string path;
        uint32_t expected;
    } cases[] = {{dir.file("missing"), ENOENT}, {plain, EACCES}};
    for (const Case &c : cases) {
        uint32_t error = 0;
        const ChildProcess child = ChildProcess::start(c.path, {}, error);
        EXPECT_FALSE(child.started()) << c.path;
        EXPECT_EQ(error, c.expected) << c.path;
    }
}

TEST(ChildProcess, TimeOutThenTerminate)
{
    uint32_t error = 0;
    ChildProcess child = ChildProcess::start("/bin/sleep", {"30"}, error);
    ASSERT_TRUE(child.started()) << error;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(child.wait(100, error), ChildProcess::WaitResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
    uint32_t code = 0;
    EXPECT_FALSE(child.exitCode(code, error)); // no exit code while it runs

    ASSERT_TRUE(child.terminate(error)) << error;
    ASSERT_EQ(child.wait(10000, error), ChildProcess::WaitResult::Exited);
    ASSERT_TRUE(child.exitCode(code, error));
    EXPECT_EQ(code, tulmo::platform::kSignalExitBase | SIGKILL);
    EXPECT_FALSE(child.terminate(error)); // gone: nothing left to end
}

TEST(ChildProcess, UnwaitedChildIsReaped)
{
    pid_t running = 0;
    pid_t quick = 0;
    {
        uint32_t error = 0;
        ChildProcess a = ChildProcess::start("/bin/sh", {"-c", "sleep 0.2"}, error);
        ChildProcess b = ChildProcess::start("/bin/true", {}, error);
        ASSERT_TRUE(a.started() && b.started());
        running = static_cast<pid_t>(a.processId());
        quick = static_cast<pid_t>(b.processId());
    }
    // A zombie still answers kill(pid, 0); only a reaped process is gone.
    EXPECT_TRUE(goneWithin(quick, std::chrono::seconds(10)));
    EXPECT_TRUE(goneWithin(running, std::chrono::seconds(10)));
}

} // namespace
