// On Linux the print tool still wins when a shop ships one beside the executable; without it
// the agent prints through CUPS instead of failing with "not found".
#include "jobs/cups_backend.h"
#include "jobs/print_backend.h"
#include "jobs/print_tool_backend.h"
#include "platform/paths.h"

namespace tulmo {

namespace {

// Looks for the tool at every print, as the tool path always did, so a tool added or removed
// while the agent runs takes effect at the next print.
class ToolOrCupsBackend final : public PrintBackend {
public:
    ToolOrCupsBackend(LogSink &log, std::string toolDirectory)
        : m_tool(log, std::move(toolDirectory)), m_cups(log)
    {
    }

    bool ready() override { return toolPresent() ? m_tool.ready() : m_cups.ready(); }

    bool print(const std::string &pdfPath, const std::string &printerName, int copies) override
    {
        return toolPresent() ? m_tool.print(pdfPath, printerName, copies)
                             : m_cups.print(pdfPath, printerName, copies);
    }

private:
    bool toolPresent() const { return platform::PathExists(m_tool.toolPath()); }

    PrintToolBackend m_tool;
    CupsBackend m_cups;
};

} // namespace

std::unique_ptr<PrintBackend> MakePrintBackend(LogSink &log, std::string toolDirectory)
{
    return std::make_unique<ToolOrCupsBackend>(log, std::move(toolDirectory));
}

} // namespace tulmo
