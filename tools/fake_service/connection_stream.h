// The stand-in's HTTP server: cpp-httplib's request handling over our own socket stream, so
// the request is seen byte for byte as it arrived (header order included) and a reply can be
// cut short or withheld to imitate a broken network.
#pragma once

#include "tls_session.h"

#include <httplib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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
// With a certificate it speaks TLS on the same stream, so faults and the record work alike.
class OneShotServer : public httplib::Server {
public:
    OneShotServer() = default;
    ~OneShotServer() override;
    OneShotServer(const OneShotServer &) = delete;
    OneShotServer &operator=(const OneShotServer &) = delete;

    // Serve https with this PEM certificate chain and key; throws std::runtime_error when
    // they can't be loaded or the build has no TLS.
    void useTls(const std::string &certificateChainFile, const std::string &keyFile);
    bool tls() const { return m_tls != nullptr; }
    // Connections accepted, and those whose TLS handshake failed (a client that refused the
    // certificate during the handshake).
    int64_t connections() const { return m_connections; }
    int64_t failedHandshakes() const { return m_failedHandshakes; }

private:
    bool process_and_close_socket(socket_t sock) override;

    std::unique_ptr<TlsServerContext> m_tls;
    std::atomic<int64_t> m_connections{0};
    std::atomic<int64_t> m_failedHandshakes{0};
};

} // namespace tulmo::fake
