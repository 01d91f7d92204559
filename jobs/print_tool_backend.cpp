/*
 * Turns a print request into the print tool's command line and runs it through the process runner,
 * logging the printer chosen and the outcome. The tool's path is rebuilt from the tool directory
 * on every call, so nothing about the tool is cached between prints.
 */
#include "jobs/print_tool_backend.h"

#include "jobs/process_runner.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/time_scale.h"

namespace tulmo {

std::vector<std::string> BuildPrintArguments(const std::string &printerName, int copies,
                                             const std::string &pdfPath)
{
    // Copies and page fitting travel as one setting, so 2 copies give "2x,fit".
    const std::string settings = std::to_string(copies) + "x,fit";
    // A name made only of blanks or control characters, such as "  ", counts as no name and
    // selects the default printer.
    if (!TrimBlanksAndControls(printerName).empty())
        return {"-print-to", printerName, "-print-settings", settings, "-silent", "-exit-when-done", pdfPath};
    return {"-print-to-default", "-print-settings", settings, "-silent", "-exit-when-done", pdfPath};
}

std::string PrintToolMissingLine(const std::string &path)
{
    return std::string(kPrintToolName) + " not found: " + path;
}

PrintToolBackend::PrintToolBackend(LogSink &log, std::string toolDirectory)
    : m_log(log), m_toolDirectory(std::move(toolDirectory))
{
}

std::string PrintToolBackend::toolPath() const
{
    return platform::JoinPath(m_toolDirectory, kPrintToolName);
}

PrintToolPresence PrintToolBackend::printTool() const
{
    const std::string path = toolPath();
    // A folder of that name is no tool: the runner could not start it.
    return {true, platform::IsRegularFile(path), path};
}

bool PrintToolBackend::ready()
{
    const PrintToolPresence tool = printTool();
    if (tool.present)
        return true;
    m_log.addLog(PrintToolMissingLine(tool.path));
    return false;
}

bool PrintToolBackend::print(const std::string &pdfPath, const std::string &printerName, int copies)
{
    const std::vector<std::string> arguments = BuildPrintArguments(printerName, copies, pdfPath);
    m_log.addLog("Starting SumatraPDF silent print...");
    if (TrimBlanksAndControls(printerName).empty())
        m_log.addLog("Printer: [Windows Default Printer]");
    else
        m_log.addLog("Printer: " + printerName);

    uint32_t exitCode = 0xFFFFFFFFu;
    // The 30000 ms limit passes through platform::ScaledMs before it reaches the runner. printed
    // is true only when the tool exits with code 0 within that limit.
    const bool printed =
        RunProcessAndWait(m_log, toolPath(), arguments, platform::ScaledMs(kPrintToolTimeoutMs), exitCode);
    if (printed)
        m_log.addLog("Print command submitted to Windows Print Spooler successfully. ExitCode=" +
                     std::to_string(exitCode));
    else
        m_log.addLog("Print command failed. ExitCode=" + std::to_string(exitCode));
    return printed;
}

} // namespace tulmo
