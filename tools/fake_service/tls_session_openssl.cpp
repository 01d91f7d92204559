/*
 * Serves TLS through OpenSSL: the constructor loads the certificate chain and PEM key into one
 * SSL_CTX, and accept runs a time-bounded server handshake on each socket. Each success becomes a
 * session owning its SSL object, which it shuts down and frees when destroyed.
 */
#include "tls_session.h"

#include <algorithm>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <stdexcept>

namespace tulmo::fake {

namespace {

constexpr int kHandshakeSeconds = 5;

class OpenSslSession : public TlsSession {
public:
    explicit OpenSslSession(SSL *ssl) : m_ssl(ssl) {}
    ~OpenSslSession() override
    {
        ::SSL_shutdown(m_ssl);
        ::SSL_free(m_ssl);
    }
    OpenSslSession(const OpenSslSession &) = delete;
    OpenSslSession &operator=(const OpenSslSession &) = delete;

    long read(char *buffer, size_t size) override { return ::SSL_read(m_ssl, buffer, static_cast<int>(size)); }
    long write(const char *data, size_t size) override
    {
        // SSL_write takes an int length, so one call sends at most 2^30 bytes; larger buffers come
        // back as a short count.
        return ::SSL_write(m_ssl, data, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    }
    bool pending() const override { return ::SSL_pending(m_ssl) > 0; }

private:
    SSL *m_ssl;
};

} // namespace

struct TlsServerContext::Impl {
    SSL_CTX *context = nullptr;
};

TlsServerContext::TlsServerContext(const std::string &certificateChainFile, const std::string &keyFile)
    : m_impl(std::make_unique<Impl>())
{
    SSL_CTX *context = ::SSL_CTX_new(::TLS_server_method());
    // SSL_CTX_free accepts null, so this branch also covers a failed SSL_CTX_new.
    if (!context || ::SSL_CTX_use_certificate_chain_file(context, certificateChainFile.c_str()) != 1 ||
        ::SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        ::SSL_CTX_free(context);
        throw std::runtime_error("cannot load the certificate " + certificateChainFile + " or its key " +
                                 keyFile);
    }
    m_impl->context = context;
}

TlsServerContext::~TlsServerContext()
{
    ::SSL_CTX_free(m_impl->context);
}

std::unique_ptr<TlsSession> TlsServerContext::accept(socket_t sock) const
{
    // The handshake blocks; a client that stalls in it must not hold a worker for ever.
    const timeval limit{kHandshakeSeconds, 0};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    SSL *ssl = ::SSL_new(m_impl->context);
    // SSL_free accepts null too; the socket is not closed here and stays the caller's.
    if (!ssl || ::SSL_set_fd(ssl, sock) != 1 || ::SSL_accept(ssl) != 1) {
        ::SSL_free(ssl);
        return nullptr;
    }
    return std::make_unique<OpenSslSession>(ssl);
}

} // namespace tulmo::fake
