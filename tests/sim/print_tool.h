// The print tool of the shops' Windows as the agent's backend sees it: started per print, it ends
// with exit code 0 once the ticket is out, fails with another code, or hangs until the agent's
// 30 s limit ends it. Each printer has its own trouble.
#pragma once

#include "jobs/print_backend.h"
#include "tests/sim/paper.h"
#include "tests/sim/scheduler.h"

#include <functional>
#include <map>
#include <string>

namespace tulmo::sim {

enum class ToolFault { None, ExitCode, Hang };

class SimPrintTool final : public PrintBackend {
public:
    // routeOf: the route key of a printer name; jobOf: the cloud job of a downloaded file.
    SimPrintTool(Scheduler &scheduler, History &history, Paper &paper,
                 std::function<std::string(const std::string &)> routeOf,
                 std::function<int64_t(const std::string &)> jobOf)
        : m_scheduler(scheduler), m_history(history), m_paper(paper), m_routeOf(std::move(routeOf)),
          m_jobOf(std::move(jobOf))
    {
    }

    [[nodiscard]] bool ready() override { return true; }
    [[nodiscard]] bool print(const std::string &pdfPath, const std::string &printerName, int copies) override;

    void setFault(const std::string &printer, ToolFault fault) { m_faults[printer] = fault; }
    void clearFaults() { m_faults.clear(); }
    // Told right after a ticket came out, before the tool's exit reaches the agent.
    std::function<void()> afterPaper;

private:
    Scheduler &m_scheduler;
    History &m_history;
    Paper &m_paper;
    std::function<std::string(const std::string &)> m_routeOf;
    std::function<int64_t(const std::string &)> m_jobOf;
    std::map<std::string, ToolFault> m_faults;
};

} // namespace tulmo::sim
