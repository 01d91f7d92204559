// Prints with the outside print tool (SumatraPDF.exe) found in a tool directory, run hidden
// through the process runner within its time limit.
#pragma once

#include "jobs/print_backend.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tulmo {

// The print tool's file name, looked for in the tool directory.
inline constexpr const char *kPrintToolName = "SumatraPDF.exe";
// How long a print may take, the print tool's run or a CUPS job alike.
inline constexpr uint32_t kPrintToolTimeoutMs = 30000;

// The print tool's arguments: for a printer name that is not blank
// -print-to <name> -print-settings <n>x,fit -silent -exit-when-done <path>, otherwise
// -print-to-default -print-settings <n>x,fit -silent -exit-when-done <path>.
[[nodiscard]] std::vector<std::string> BuildPrintArguments(const std::string &printerName, int copies,
                                                           const std::string &pdfPath);

// The log line of a print that finds no print tool at path.
[[nodiscard]] std::string PrintToolMissingLine(const std::string &path);

class PrintToolBackend final : public PrintBackend {
public:
    PrintToolBackend(LogSink &log, std::string toolDirectory);

    [[nodiscard]] std::string toolPath() const;
    [[nodiscard]] PrintToolPresence printTool() const override;
    // Logs "SumatraPDF.exe not found: <path>" when the tool is missing.
    [[nodiscard]] bool ready() override;
    [[nodiscard]] bool print(const std::string &pdfPath, const std::string &printerName, int copies) override;

private:
    LogSink &m_log;
    std::string m_toolDirectory;
};

} // namespace tulmo
