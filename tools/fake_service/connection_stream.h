// The stand-in's HTTP server: cpp-httplib's request handling over our own socket stream, so
// the request is seen byte for byte as it arrived (header order included) and a reply can be
// cut short or withheld to imitate a broken network.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string>

namespace tulmo::fake {

// What one connection has received, and what its handler wants done to the reply.
struct ConnectionContext {
    std::string received;                  // every byte read from the client
    bool drop = false;                     // send nothing at all and close
    std::optional<size_t> bodyBytesToSend; // send the head and only this much of the body
    // Write-side bookkeeping for bodyBytesToSend.
    std::string headSoFar;
    bool headDone = false;
};

// The context of the connection whose request the calling thread is handling, or nullptr.
ConnectionContext *CurrentConnection();

// Serves exactly one request per connection (the agent never reuses one), then closes it.
class OneShotServer : public httplib::Server {
private:
    bool process_and_close_socket(socket_t sock) override;
};

} // namespace tulmo::fake
