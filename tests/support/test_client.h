// The client values the stand-in service expects by default, pointed at its endpoint.
#pragma once

#include "protocol/client_values.h"

#include <string>

namespace tulmo::test {

inline ClientValues ClientFor(const std::string &apiUrl)
{
    ClientValues client;
    client.apiBaseUrl = apiUrl;
    client.agentPass = "KmTrW8080*#(456";
    client.cipherKey = "kotulkotul";
    client.clientToken = "test-client-token";
    client.tulmoId = 12;
    client.pcNumber = 1;
    return client;
}

} // namespace tulmo::test
