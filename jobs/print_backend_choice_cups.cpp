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

    RoutePrint printNoted(const std::string &pdfPath, const std::string &printerName, int copies,
                          SpoolNotes &notes) override
    {
        if (toolPresent())
            return m_tool.print(pdfPath, printerName, copies) ? RoutePrint::Printed : RoutePrint::Failed;
        return m_cups.printNoted(pdfPath, printerName, copies, notes);
    }

    // Only CUPS leaves prints behind, so CUPS is asked about them, tool or not. A tool shipped
    // since then prints what CUPS cannot show printed (a scheduler gone no longer holds it), so
    // a job is never stuck on a scheduler the shop has left.
    EarlierPrint settleEarlier(const SpooledPrint &earlier, SpoolNotes &notes) override
    {
        const EarlierPrint outcome = m_cups.settleEarlier(earlier, notes);
        return outcome == EarlierPrint::Failed && toolPresent() ? EarlierPrint::PrintAgain : outcome;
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
