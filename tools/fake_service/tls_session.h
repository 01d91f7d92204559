// TLS for the stand-in's connections. OpenSSL serves it where the project links OpenSSL; the
// Windows build has no OpenSSL, and there the stand-in speaks plain http only.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>

namespace tulmo::fake {

// One accepted connection after its handshake.
class TlsSession {
public:
    virtual ~TlsSession() = default;
    // As recv and send: the bytes moved, 0 at the peer's close, below 0 on an error.
    virtual long read(char *buffer, size_t size) = 0;
    virtual long write(const char *data, size_t size) = 0;
    // Decrypted bytes wait inside the session, so the socket may look idle while they do.
    virtual bool pending() const = 0;
};

class TlsServerContext {
public:
    // Throws std::runtime_error when the certificate chain or key can't be loaded, or when this
    // build has no TLS.
    TlsServerContext(const std::string &certificateChainFile, const std::string &keyFile);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext &) = delete;
    TlsServerContext &operator=(const TlsServerContext &) = delete;

    // The server's handshake on an accepted socket, bounded in time; nullptr when it fails.
    std::unique_ptr<TlsSession> accept(socket_t sock) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tulmo::fake
