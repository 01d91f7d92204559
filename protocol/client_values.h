// Who this agent is and where it talks to. Filled once at start-up from config.ini and only
// read afterwards, so worker threads may read a copy without a lock.
#pragma once

#include <cstdint>
#include <string>

namespace tulmo {

struct ClientValues {
    std::string apiBaseUrl;   // service endpoint, path /index.php
    std::string printPageUrl; // invoice print page, ending in /factors/print
    std::string agentPass;    // pass phrase sent with every request
    std::string cipherKey;    // key string of the invoice token
    int32_t tulmoId = 0;      // customer id
    int32_t pcNumber = 0;     // client number of this computer
    int64_t reportId = 0;
    std::string clientToken;
};

} // namespace tulmo
