#include "jobs/process_runner.h"

#include "platform/child_process.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace tulmo {

namespace {

constexpr uint32_t kNoExitCode = 0xFFFFFFFFu;

bool isBlankText(const std::string &s)
{
    return TrimBlanksAndControls(s).empty();
}

// Switches such as -silent stand bare; every other item (names, settings, paths) is shown in
// double quotes, the way the print tool's command line writes values.
bool isBareSwitch(const std::string &argument)
{
    if (argument.size() < 2 || argument.front() != '-')
        return false;
    for (char c : argument)
        if (IsBlankOrControl(c) || c == '"')
            return false;
    return true;
}

// Quotes as the Windows command-line parser reads it back, so a value with a double quote shows
// as one item and not as extra options.
std::string quoted(const std::string &argument)
{
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string buildCommandLine(const std::string &executablePath, const std::vector<std::string> &arguments)
{
    std::string joined;
    for (const std::string &argument : arguments) {
        if (!joined.empty())
            joined += ' ';
        joined += isBareSwitch(argument) ? argument : quoted(argument);
    }
    std::string commandLine = "\"" + executablePath + "\"";
    if (!isBlankText(joined))
        commandLine += ' ' + joined;
    return commandLine;
}

} // namespace

bool RunProcessAndWait(LogSink &log, const std::string &executablePath,
                       const std::vector<std::string> &arguments, uint32_t timeoutMs, uint32_t &exitCode)
{
    exitCode = kNoExitCode;
    bool result = false;

    if (!platform::IsRegularFile(executablePath)) {
        log.addLog("Executable file not found: " + executablePath);
        return false;
    }

    log.addLog("Executing process: " + buildCommandLine(executablePath, arguments));

    uint32_t error = 0;
    // The holder reaps the program on every path, also when a log call raises.
    platform::ChildProcess child = platform::ChildProcess::start(executablePath, arguments, error);
    if (!child.started()) {
        log.addLog("CreateProcess failed. WinError=" + std::to_string(error));
        return false;
    }

    switch (child.wait(timeoutMs, error)) {
    case platform::ChildProcess::WaitResult::Exited: {
        uint32_t code = 0;
        if (!child.exitCode(code, error)) {
            log.addLog("GetExitCodeProcess failed. WinError=" + std::to_string(error));
            break;
        }
        exitCode = code;
        result = code == 0;
        if (result)
            log.addLog("Process finished successfully. ExitCode=0");
        else
            log.addLog("Process finished with error. ExitCode=" + std::to_string(code));
        break;
    }
    case platform::ChildProcess::WaitResult::TimedOut:
        log.addLog("Process timed out after " + std::to_string(timeoutMs) + " ms.");
        if (child.terminate(error))
            log.addLog("Timed-out process was terminated.");
        else
            log.addLog("TerminateProcess failed. WinError=" + std::to_string(error));
        break;
    case platform::ChildProcess::WaitResult::Failed:
        log.addLog("WaitForSingleObject failed. WinError=" + std::to_string(error));
        break;
    }
    return result;
}

} // namespace tulmo
