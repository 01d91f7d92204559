/*
 * Plays one run of the print tool: a Hang fault waits the agent's whole limit and fails, ExitCode
 * fails after a random 150 to 2500 ms run, and otherwise the ticket goes on paper and the run
 * succeeds.
 */
#include "tests/sim/print_tool.h"

#include "jobs/print_tool_backend.h"

namespace tulmo::sim {

bool SimPrintTool::print(const std::string &pdfPath, const std::string &printerName, int copies)
{
    const auto fault = m_faults.find(printerName);
    const ToolFault now = fault == m_faults.end() ? ToolFault::None : fault->second;
    const Ms ran = m_scheduler.uniform(150, 2500);
    if (now == ToolFault::Hang) {
        m_scheduler.sleep(kPrintToolTimeoutMs);
        m_history.add("print tool on '" + printerName + "': no end within the limit, ended");
        return false;
    }
    m_scheduler.sleep(ran);
    if (now == ToolFault::ExitCode) {
        m_history.add("print tool on '" + printerName + "': exit code 1");
        return false;
    }
    m_paper.out(m_jobOf(pdfPath), m_routeOf(printerName),
                "print tool, '" + printerName + "', " + std::to_string(copies) + " copies");
    // The hook runs before true is returned, so it sees a ticket on paper that the agent has not
    // yet heard of.
    if (afterPaper)
        afterPaper();
    return true;
}

} // namespace tulmo::sim
