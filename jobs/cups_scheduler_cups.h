// The CUPS scheduler reached through libcups: the program's CupsScheduler. Built on Linux only.
#pragma once

#include "jobs/cups_scheduler.h"

#include <memory>
#include <string>

namespace tulmo {

class LibCupsScheduler final : public CupsScheduler {
public:
    // server: a CUPS server name or the path of its socket; empty for CUPS's own choice
    // (CUPS_SERVER, client.conf, else the local scheduler), looked up at each connection.
    explicit LibCupsScheduler(std::string server = {});

    // Holds nothing a connection changes, so threads may connect at once.
    std::unique_ptr<CupsConnection> connect(std::string &server, std::string &error) override;

private:
    std::string m_server;
};

} // namespace tulmo
