// A socket stream that records what it reads and obeys the handler's drop and truncate wishes.
#include "connection_stream.h"

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace tulmo::fake {

namespace {

// The few places where Windows sockets differ (httplib.h has brought in Winsock there).
#ifdef _WIN32
constexpr int kNoSignal = 0; // Winsock raises no signal on a closed peer
constexpr int kShutBoth = SD_BOTH;
int Poll(pollfd *entry, int timeoutMs)
{
    return ::WSAPoll(entry, 1, timeoutMs);
}
void CloseSocket(socket_t sock)
{
    ::closesocket(sock);
}
#else
// MSG_NOSIGNAL keeps a send to a peer that has closed from raising SIGPIPE, so the failure comes
// back as an error return instead.
constexpr int kNoSignal = MSG_NOSIGNAL;
constexpr int kShutBoth = SHUT_RDWR;
int Poll(pollfd *entry, int timeoutMs)
{
    return ::poll(entry, 1, timeoutMs);
}
void CloseSocket(socket_t sock)
{
    ::close(sock);
}
#endif

// Set by process_and_close_socket only while process_request runs, so handlers on the same thread
// reach their connection's context through CurrentConnection; thread_local keeps concurrent
// connections apart.
thread_local ConnectionContext *t_current = nullptr;

// Upper bound for every readiness wait: a peer silent this long makes reads and writes fail.
constexpr int kIoTimeoutMs = 5000;

// True only when the socket is ready for these events within the timeout; a timeout (0) and a poll
// error (-1) both give false.
bool WaitFor(socket_t sock, short events)
{
    pollfd entry{sock, events, 0};
    return Poll(&entry, kIoTimeoutMs) > 0;
}

// On a failed lookup or a non-IPv4 address, ip and port are left as the caller passed them.
void AddressOf(socket_t sock, bool peer, std::string &ip, int &port)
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

// Wraps one accepted socket, optionally through a TLS session, for httplib's parsing: every chunk
// read is appended to the context's record, and writes obey the context's drop and bodyBytesToSend
// settings.
class CapturingStream : public httplib::Stream {
public:
    CapturingStream(socket_t sock, TlsSession *tls, ConnectionContext &context)
        : m_sock(sock), m_tls(tls), m_context(context)
    {
    }

    bool is_readable() const override
    {
        // Bytes already buffered here or held inside the TLS layer count as readable without
        // polling, because poll on the socket can't see bytes TLS has already decrypted.
        return m_next < m_buffer.size() || tlsPending() || WaitFor(m_sock, POLLIN);
    }
    bool is_writable() const override { return WaitFor(m_sock, POLLOUT); }

    ssize_t read(char *ptr, size_t size) override
    {
        // The buffer is refilled only once it is fully consumed, so leftover bytes are always
        // served first.
        if (m_next == m_buffer.size()) {
            if (!tlsPending() && !WaitFor(m_sock, POLLIN)) {
                return -1;
            }
            char chunk[4096];
            const ssize_t got = m_tls ? m_tls->read(chunk, sizeof(chunk))
                                      : ::recv(m_sock, chunk, static_cast<int>(sizeof(chunk)), 0);
            // End of stream (0) or an error (negative) is passed straight to httplib, and nothing
            // is recorded.
            if (got <= 0) {
                return got;
            }
            m_buffer.assign(chunk, static_cast<size_t>(got));
            m_next = 0;
            // The record grows a whole chunk at a time, so it can hold more than httplib has
            // parsed yet, such as a body that arrived together with the head.
            m_context.received.append(chunk, static_cast<size_t>(got));
        }
        // Example: a 4096-byte chunk read with size 1000 returns 1000 and leaves m_next at 1000;
        // the next three calls are served from the buffer without touching the socket.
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
        // When the body budget runs out, allowed is less than size: that part is still sent, then
        // the write reports failure.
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
    // Returns how many of these bytes may go out. With no budget, all of them. Head bytes pass
    // freely and are collected in headSoFar, because the blank line can span two writes; after it,
    // each write is cut to what remains of the budget.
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
        // Offset just past the blank line within this chunk. Example: 10 head bytes already held
        // and a 20-byte chunk, terminator at 26 overall: 26 + 4 - 10 = 20, so the whole chunk is
        // head and no body goes.
        const size_t headInChunk = end + 4 - before;
        const size_t body = std::min(size - headInChunk, budget);
        budget -= body;
        return headInChunk + body;
    }

    // Loops because send or a TLS write may take fewer bytes than offered; each pass first waits
    // for the socket to accept more.
    bool sendAll(const char *ptr, size_t size)
    {
        while (size > 0) {
            if (!WaitFor(m_sock, POLLOUT)) {
                return false;
            }
            // Caps each call at 1 GiB so the size fits the int that send takes.
            const size_t part = std::min<size_t>(size, 1 << 30);
            const ssize_t sent =
                m_tls ? m_tls->write(ptr, part) : ::send(m_sock, ptr, static_cast<int>(part), kNoSignal);
            if (sent <= 0) {
                return false;
            }
            ptr += sent;
            size -= static_cast<size_t>(sent);
        }
        return true;
    }

    bool tlsPending() const { return m_tls && m_tls->pending(); }

    socket_t m_sock;
    TlsSession *m_tls;
    ConnectionContext &m_context;
    std::string m_buffer;
    size_t m_next = 0;
};

} // namespace

// Null unless the calling thread is inside a request served by process_and_close_socket.
ConnectionContext *CurrentConnection()
{
    return t_current;
}

OneShotServer::~OneShotServer() = default;

void OneShotServer::useTls(const std::string &certificateChainFile, const std::string &keyFile)
{
    m_tls = std::make_unique<TlsServerContext>(certificateChainFile, keyFile);
}

// Handshakes when TLS is configured, serves one request over a CapturingStream, then shuts down
// and closes the socket.
bool OneShotServer::process_and_close_socket(socket_t sock)
{
    // Counts every accepted connection, failed handshakes included.
    ++m_connections;
    std::unique_ptr<TlsSession> tls;
    if (m_tls) {
        tls = m_tls->accept(sock);
        if (!tls) {
            ++m_failedHandshakes;
            ::shutdown(sock, kShutBoth);
            // After a failed handshake the socket is closed without any HTTP exchange.
            CloseSocket(sock);
            return false;
        }
    }
    // The context lives on this frame, so t_current has to be cleared before the function returns.
    ConnectionContext context;
    CapturingStream stream(sock, tls.get(), context);
    t_current = &context;
    bool closed = false;
    const bool ok = process_request(stream, true, closed, nullptr);
    t_current = nullptr;
    tls.reset(); // the TLS close goes out before the socket closes
    ::shutdown(sock, kShutBoth);
    CloseSocket(sock);
    return ok;
}

} // namespace tulmo::fake
