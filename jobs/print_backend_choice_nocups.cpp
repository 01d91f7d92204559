// Where the agent is built without CUPS, the print tool is the only way to print.
#include "jobs/print_backend.h"
#include "jobs/print_tool_backend.h"

namespace tulmo {

std::unique_ptr<PrintBackend> MakePrintBackend(LogSink &log, std::string toolDirectory)
{
    return std::make_unique<PrintToolBackend>(log, std::move(toolDirectory));
}

} // namespace tulmo
