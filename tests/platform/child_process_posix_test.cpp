#include "platform/child_process.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using tulmo::platform::ChildProcess;
using tulmo::test::TempFolder;

// Every test runs twice: waiting on a pidfd, and as on a system without pidfd_open.
class ChildProcessTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { tulmo::platform::SetPidfdAllowed(GetParam()); }
    void TearDown() override { tulmo::platform::SetPidfdAllowed(true); }
};

// Descriptors of this process that are pidfds.
int countPidfds()
{
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(entry.path(), ec);
        count += !ec && target.string().find("pidfd") != std::string::npos ? 1 : 0;
    }
    return count;
}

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

TEST_P(ChildProcessTest, ExitCodes)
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

TEST_P(ChildProcessTest, ArgumentsArriveUnchangedWithoutAShell)
{
    TempFolder dir;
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

TEST_P(ChildProcessTest, StandardInputIsNullAndNoDescriptorsLeak)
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

TEST_P(ChildProcessTest, StartFailuresCarryErrno)
{
    TempFolder dir;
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

TEST_P(ChildProcessTest, TimeOutThenTerminate)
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

// A holder that goes while its program still runs ends and reaps it before it is gone itself:
// nothing is left to a thread of its own.
TEST_P(ChildProcessTest, UnwaitedChildIsEndedAndReapedWithItsHolder)
{
    pid_t running = 0;
    pid_t quick = 0;
    {
        uint32_t error = 0;
        ChildProcess a = ChildProcess::start("/bin/sleep", {"30"}, error);
        ChildProcess b = ChildProcess::start("/bin/true", {}, error);
        ASSERT_TRUE(a.started() && b.started());
        running = static_cast<pid_t>(a.processId());
        quick = static_cast<pid_t>(b.processId());
    }
    // At once, not within some time: a zombie would still answer kill(pid, 0).
    for (const pid_t pid : {running, quick}) {
        errno = 0;
        EXPECT_EQ(kill(pid, 0), -1) << pid;
        EXPECT_EQ(errno, ESRCH) << pid;
    }
}

TEST_P(ChildProcessTest, WaitsOnAPidfdOnlyWhereOneIsAllowed)
{
    const int before = countPidfds();
    uint32_t error = 0;
    ChildProcess child = ChildProcess::start("/bin/true", {}, error);
    ASSERT_TRUE(child.started()) << error;
    EXPECT_EQ(countPidfds() - before, GetParam() ? 1 : 0);
    EXPECT_EQ(child.wait(10000, error), ChildProcess::WaitResult::Exited);
}

// True once pid has ended: gone, or a zombie its new parent has not reaped yet.
bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return text.empty() || (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z');
}

// The program ends with whatever ends its starter, a kill included, so it never runs on as an
// orphan: a helper process starts it, then dies without any clean-up.
TEST(ChildProcessParentDeath, TheProgramEndsWhenItsStarterDies)
{
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        uint32_t error = 0;
        ChildProcess child = ChildProcess::start("/bin/sleep", {"30"}, error);
        const pid_t pid = child.started() ? static_cast<pid_t>(child.processId()) : 0;
        (void)!write(report[1], &pid, sizeof pid);
        ::kill(getpid(), SIGKILL);
    }
    ::close(report[1]);
    pid_t program = 0;
    ASSERT_EQ(read(report[0], &program, sizeof program), static_cast<ssize_t>(sizeof program));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(helper, &status, 0), helper);
    ASSERT_GT(program, 0);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ended(program) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended(program)) << "the program outlived its starter";
    if (!ended(program))
        ::kill(program, SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Wait, ChildProcessTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &testCase) {
                             return std::string(testCase.param ? "Pidfd" : "Waitpid");
                         });

} // namespace
