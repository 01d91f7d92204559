// A loopback port that refuses connections: bound by a socket that never listens, so no other
// server can take it while the holder lives.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <stdexcept>

namespace tulmo::test {

class ClosedLoopbackPort {
public:
    ClosedLoopbackPort()
    {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        // Not inherited: a program the test starts must not keep the port bound after release().
#ifdef _WIN32
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        SetHandleInformation(reinterpret_cast<HANDLE>(m_socket), HANDLE_FLAG_INHERIT, 0);
#else
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
        m_open = true;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a loopback port");
        m_port = ntohs(address.sin_port);
    }
    ~ClosedLoopbackPort()
    {
        release();
#ifdef _WIN32
        WSACleanup();
#endif
    }
    ClosedLoopbackPort(const ClosedLoopbackPort &) = delete;
    ClosedLoopbackPort &operator=(const ClosedLoopbackPort &) = delete;

    int port() const
    {
        return m_port;
    }
    // Lets the port go: from now on nothing holds it.
    void release()
    {
        if (m_open) {
#ifdef _WIN32
            closesocket(m_socket);
#else
            ::close(m_socket);
#endif
        }
        m_open = false;
    }

private:
#ifdef _WIN32
    using socklen_t = int;
    SOCKET m_socket;
#else
    int m_socket;
#endif
    bool m_open = false;
    int m_port = 0;
};

} // namespace tulmo::test
