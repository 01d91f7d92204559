// Runs the real agent program as a child process in a sandbox folder of its own (its copy of the
// program, its database, the fake print tool as SumatraPDF.exe, its config.ini, temporary and
// runtime folders), against the in-process stand-in service. Everything a test needs to look at
// afterwards is kept: the agent's standard error, the print tool's record and the printed PDFs.
#pragma once

#include "fake_service.h"
#include "platform/time_scale.h"
#include "tests/support/temp_folder.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tulmo::e2e {

using namespace std::chrono_literals;

// Polls the condition until it holds or the limit passes; false when the limit passed first.
// Tests assert on the result, so a wait never ends in silent hope.
[[nodiscard]] bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit);

// One of the agent's own times as the agent under test waits it: divided by the time scale of a
// test build (platform/time_scale.h; the harness gives the agent the test's scale).
[[nodiscard]] inline std::chrono::milliseconds Scaled(std::chrono::milliseconds real)
{
    return std::chrono::milliseconds(platform::ScaledMs(static_cast<uint32_t>(real.count())));
}
// How long a print tool run that takes its time sleeps (FAKE_PRINT_SLEEP_MS): ms, but at most
// half the agent's 30 s print limit as scaled, so the run always ends within the limit.
[[nodiscard]] uint32_t SlowToolMs(uint32_t ms);

// Whole lines of text equal to line.
[[nodiscard]] int CountLines(const std::string &text, const std::string &line);
[[nodiscard]] std::vector<std::string> SplitLines(const std::string &text);
// Lines of text that start with prefix.
[[nodiscard]] int CountPrefixed(const std::string &text, const std::string &prefix);

// The agent program's file name in a sandbox's bin folder.
extern const char *const kAgentFileName;
// Copies the agent program into folder, with the DLLs and plugins it loads on Windows.
void CopyAgentProgram(const std::string &folder);
// This process's environment variables.
[[nodiscard]] std::map<std::string, std::string> CurrentEnvironment();

// One run of the agent program. Killed and reaped when it goes.
class AgentProcess {
public:
    AgentProcess(const std::string &program, const std::string &workingDirectory,
                 const std::map<std::string, std::string> &environment, const std::string &stderrPath,
                 const std::vector<std::string> &arguments = {});
    ~AgentProcess();
    AgentProcess(const AgentProcess &) = delete;
    AgentProcess &operator=(const AgentProcess &) = delete;

    // The agent's standard error so far: its echoed log lines and message boxes.
    [[nodiscard]] std::string output() const;
    [[nodiscard]] bool waitForLine(const std::string &line, std::chrono::milliseconds limit) const;
    [[nodiscard]] bool waitForText(const std::string &fragment, std::chrono::milliseconds limit) const;
    // True while the program has not ended; reaps it once it has.
    [[nodiscard]] bool running();
    // Waits for the program to end by itself; false when the limit passed first.
    [[nodiscard]] bool waitForExit(std::chrono::milliseconds limit);
    // Ends the program with SIGTERM (SIGKILL if it outlives a short grace) and reaps it.
    void stop();
    // Ends it at once with SIGKILL, as a power cut would.
    void kill();
    // The exit code of a program that ended by itself (see waitForExit), else -1.
    [[nodiscard]] int exitCode() const;
    [[nodiscard]] pid_t pid() const { return m_pid; }
    // The program's resident memory in kB (VmRSS), or -1 once it has ended.
    [[nodiscard]] long residentKb() const;

private:
    void signalAndReap(int signal);

    pid_t m_pid = -1;
    int m_status = -1;         // wait status once reaped by running(); Windows: the exit code
    void *m_process = nullptr; // Windows: the process handle
    std::string m_stderrPath;
};

// A print tool run, as the fake tool recorded it.
struct PrintCall {
    std::vector<std::string> arguments;
};

// A row of the jobs table.
struct JobRow {
    int64_t id = 0;
    int64_t factorId = 0;
    int64_t finId = 0;
    int64_t jStatus = 0;
    std::string dateStamp;
};

struct AgentConfig {
    int32_t tulmoId = 12;
    int32_t pcNumber = 1;
    int64_t reportId = 9;
    std::string clientToken = "test-client-token";
    // [Service] keys written only when set; the agent's built-ins apply otherwise.
    std::string agentPass;
    std::string cipherKey;
    std::string caFile;
};

// The default client with another token.
inline AgentConfig WithToken(std::string clientToken)
{
    AgentConfig config;
    config.clientToken = std::move(clientToken);
    return config;
}

// The installed agent: bin/ (program, TulmoSrv.db, SumatraPDF.exe) and run/ (config.ini).
class AgentSandbox {
public:
    AgentSandbox();

    const std::string &root() const { return m_root.path(); }
    std::string binDirectory() const;
    std::string runDirectory() const;
    std::string tempDirectory() const; // the agent's TMPDIR, where its PDFs go
    // Where the agent looks for a machine-wide config.ini (Linux); made by the tests that use it.
    std::string systemConfigDirectory() const;
    std::string databasePath() const;

    // config.ini pointing the agent at apiUrl and printPageUrl on the loopback.
    void writeConfig(const std::string &apiUrl, const std::string &printPageUrl,
                     const AgentConfig &config = {});
    void writeConfig(const fake::FakeService &service, const AgentConfig &config = {});
    // The config.ini written last, its [Client] lines replaced by clientLines (each ending in a
    // line break) and showLog=1.
    [[nodiscard]] std::string configWithClientLines(const std::string &clientLines) const;

    // Rows written while the agent is not running (it holds the database exclusively).
    void addPrinter(const std::string &name, int64_t copies);
    void insertJob(const JobRow &row);
    [[nodiscard]] std::vector<JobRow> jobRows() const;

    // Settings the print tool reads at each run (FAKE_PRINT_SLEEP_MS, FAKE_PRINT_FAIL_PRINTERS,
    // FAKE_PRINT_EXIT); they take effect from the next run of the tool on.
    void setPrintToolControl(const std::map<std::string, std::string> &values);
    void clearPrintToolControl();

    [[nodiscard]] std::vector<PrintCall> printCalls() const;
    // Runs of the print tool that printed this factorId's invoice on a printer folder ("default"
    // for the default printer), read from the PDFs the tool kept.
    [[nodiscard]] int printRunsOf(int64_t factorId, const std::string &printerFolder = "default") const;

    // Starts the agent; extra variables are added to (or replace) the test's environment, and
    // arguments follow the program's name on its command line.
    [[nodiscard]] std::unique_ptr<AgentProcess> start(const std::map<std::string, std::string> &extra = {},
                                                      const std::vector<std::string> &arguments = {});

private:
    test::TempFolder m_root{"tulmo-e2e-"};
    int m_runs = 0;
};

// Options of the stand-in with short intervals, so a test sees many polls in little time.
fake::ServiceOptions QuickService();

// A fault of this type for the next count requests of its kind (-1: all of them).
fake::Fault MakeFault(fake::FaultType type, int count = -1, int status = 500, std::string body = {});

// The form body every request carries after its command, as the service receives it for the
// default client (pass phrase, token, customer id and client number, each encoded twice).
inline constexpr const char *kClientFields =
    "pass=KmTrW8080*%2523%28456&token=test-client-token&tulmoId=12&pcId=1";

// Requests of one kind, in the order received.
std::vector<fake::RecordedRequest> RequestsOf(const fake::FakeService &service, fake::RequestKind kind);
// Confirmation requests for this job that reached the service, answered or not.
int ConfirmRequestsOf(const fake::FakeService &service, int64_t id);
// How often the service took a confirmation of this job.
int ConfirmationsOf(const fake::FakeService &service, int64_t id);
int DownloadsOf(const fake::FakeService &service, int64_t factorId);

} // namespace tulmo::e2e
