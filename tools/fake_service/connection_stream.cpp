// A socket stream that records what it reads and obeys the handler's drop and truncate wishes.
#include "connection_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

namespace tulmo::fake {

namespace {

thread_local ConnectionContext *t_current = nullptr;

constexpr int kIoTimeoutMs = 5000;

bool WaitFor(int sock, short events)
{
    pollfd entry{sock, events, 0};
    return ::poll(&entry, 1, kIoTimeoutMs) > 0;
}

void AddressOf(int sock, bool peer, std::string &ip, int &port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof(address);
    const int rc = peer ? ::getpeername(sock, reinterpret_cast<sockaddr *>(&address), &length)
                        : ::getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
    if (rc != 0 || address.ss_family != AF_INET) {
        return;
    }
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(&address);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text));
    ip = text;
    port = ntohs(v4->sin_port);
}

class CapturingStream : public httplib::Stream {
public:
    CapturingStream(int sock, SSL *ssl, ConnectionContext &context)
        : m_sock(sock), m_ssl(ssl), m_context(context)
    {
    }

    bool is_readable() const override
    {
        return m_next < m_buffer.size() || tlsPending() || WaitFor(m_sock, POLLIN);
    }
    bool is_writable() const override { return WaitFor(m_sock, POLLOUT); }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_next == m_buffer.size()) {
            if (!tlsPending() && !WaitFor(m_sock, POLLIN)) {
                return -1;
            }
            char chunk[4096];
            const ssize_t got =
                m_ssl ? ::SSL_read(m_ssl, chunk, sizeof(chunk)) : ::recv(m_sock, chunk, sizeof(chunk), 0);
            if (got <= 0) {
                return got;
            }
            m_buffer.assign(chunk, static_cast<size_t>(got));
            m_next = 0;
            m_context.received.append(chunk, static_cast<size_t>(got));
        }
        const size_t n = std::min(size, m_buffer.size() - m_next);
        std::copy_n(m_buffer.data() + m_next, n, ptr);
        m_next += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (m_context.drop) {
            return -1;
        }
        const size_t allowed = allowedPart(ptr, size);
        if (!sendAll(ptr, allowed) || allowed < size) {
            return -1; // the rest is withheld: httplib gives up and the socket is closed
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        AddressOf(m_sock, true, ip, port);
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        AddressOf(m_sock, false, ip, port);
    }
    socket_t socket() const override { return m_sock; }

private:
    size_t allowedPart(const char *ptr, size_t size)
    {
        if (!m_context.bodyBytesToSend) {
            return size;
        }
        size_t &budget = *m_context.bodyBytesToSend;
        if (m_context.headDone) {
            const size_t n = std::min(size, budget);
            budget -= n;
            return n;
        }
        const size_t before = m_context.headSoFar.size();
        m_context.headSoFar.append(ptr, size);
        const size_t end = m_context.headSoFar.find("\r\n\r\n");
        if (end == std::string::npos) {
            return size;
        }
        m_context.headDone = true;
        const size_t headInChunk = end + 4 - before;
        const size_t body = std::min(size - headInChunk, budget);
        budget -= body;
        return headInChunk + body;
    }

    bool sendAll(const char *ptr, size_t size)
    {
        while (size > 0) {
            if (!WaitFor(m_sock, POLLOUT)) {
                return false;
            }
            const ssize_t sent = m_ssl ? ::SSL_write(m_ssl, ptr, static_cast<int>(size))
                                       : ::send(m_sock, ptr, size, MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            ptr += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    bool tlsPending() const { return m_ssl && ::SSL_pending(m_ssl) > 0; }

    int m_sock;
    SSL *m_ssl;
    ConnectionContext &m_context;
    std::string m_buffer;
    size_t m_next = 0;
};

} // namespace

ConnectionContext *CurrentConnection()
{
    return t_current;
}

OneShotServer::~OneShotServer()
{
    ::SSL_CTX_free(m_tls);
}

void OneShotServer::useTls(const std::string &certificateChainFile, const std::string &keyFile)
{
    SSL_CTX *context = ::SSL_CTX_new(::TLS_server_method());
    if (!context || ::SSL_CTX_use_certificate_chain_file(context, certificateChainFile.c_str()) != 1 ||
        ::SSL_CTX_use_PrivateKey_file(context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
        ::SSL_CTX_free(context);
        throw std::runtime_error("cannot load the certificate " + certificateChainFile + " or its key " +
                                 keyFile);
    }
    ::SSL_CTX_free(m_tls);
    m_tls = context;
}

bool OneShotServer::process_and_close_socket(socket_t sock)
{
    ++m_connections;
    SSL *ssl = nullptr;
    if (m_tls) {
        // The handshake blocks; a client that stalls in it must not hold a worker for ever.
        const timeval limit{kIoTimeoutMs / 1000, 0};
        ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
        ::setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
        ssl = ::SSL_new(m_tls);
        if (!ssl || ::SSL_set_fd(ssl, sock) != 1 || ::SSL_accept(ssl) != 1) {
            ++m_failedHandshakes;
            ::SSL_free(ssl);
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
            return false;
        }
    }
    ConnectionContext context;
    CapturingStream stream(sock, ssl, context);
    t_current = &context;
    bool closed = false;
    const bool ok = process_request(stream, true, closed, nullptr);
    t_current = nullptr;
    if (ssl) {
        ::SSL_shutdown(ssl);
        ::SSL_free(ssl);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

} // namespace tulmo::fake
