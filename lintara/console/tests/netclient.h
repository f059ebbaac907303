// netclient.h - loopback TCP clients for the console tests.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>

// A port that a listener on all addresses could take at this moment.
inline int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// One TCP client over loopback.
class CClient {
public:
    CClient() = default;
    CClient(const CClient&) = delete;
    CClient& operator=(const CClient&) = delete;
    ~CClient() { Close(); }

    bool Connect(int nPort) {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    // Starts a connect without waiting for it; Connected() tells whether it got through.
    bool StartConnect(int nPort) {
        Close();
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(nPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ||
               errno == EINPROGRESS;
    }

    // Waits up to nTimeoutMs for a started connect; true once it is established, and the
    // socket is then blocking again.
    bool Connected(int nTimeoutMs) {
        pollfd p{m_fd, POLLOUT, 0};
        int nError = 0;
        socklen_t nLen = sizeof nError;
        if (poll(&p, 1, nTimeoutMs) != 1 ||
            getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &nError, &nLen) != 0 || nError != 0) {
            return false;
        }
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        return true;
    }

    bool Send(const std::string& bytes) {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // Reads what arrives until nBytes came, the peer closed, or nTimeoutMs passed quietly.
    std::string Receive(std::size_t nBytes, int nTimeoutMs = 5000) {
        std::string out;
        while (out.size() < nBytes) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, nTimeoutMs) <= 0) {
                break;
            }
            char buf[4096];
            const ssize_t n = recv(m_fd, buf, std::min(sizeof buf, nBytes - out.size()), 0);
            if (n <= 0) {
                m_bPeerClosed = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // True when the server closed the connection (end of stream or reset) within the bound.
    bool SeesClosed(int nTimeoutMs = 10000) {
        if (m_bPeerClosed) {
            return true;
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[256];
                const ssize_t n = recv(m_fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    m_bPeerClosed = true;
                    return true;
                }
            }
        }
        return false;
    }

    int Fd() const { return m_fd; }

    void Close() {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    bool m_bPeerClosed = false;
};
