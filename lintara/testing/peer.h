// peer.h - the one loopback peer of the tests and benchmarks, and the ports they use.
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
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace lt {

using namespace std::chrono_literals;

// Bound for waits that only detect a hang; never a measure of speed.
inline constexpr auto kHang = std::chrono::seconds(10);

// Waits until pred holds, up to the hang bound.
inline bool Eventually(const std::function<bool()>& pred) {
    auto until = std::chrono::steady_clock::now() + kHang;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A port that a listener on all addresses could take at this moment (the system's choice,
// released again). The machine is shared: a caller that must listen on it retries with
// another when the listen fails.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The local port a socket is bound to.
inline int LocalPortOf(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

// One TCP peer over loopback: a real socket, never a mock.
class CPeer {
public:
    CPeer() = default;
    explicit CPeer(int fd) : m_fd(fd) {}
    CPeer(CPeer&& o) noexcept : m_fd(o.m_fd), m_bPeerClosed(o.m_bPeerClosed) { o.m_fd = -1; }
    CPeer& operator=(CPeer&& o) noexcept {
        std::swap(m_fd, o.m_fd);
        std::swap(m_bPeerClosed, o.m_bPeerClosed);
        return *this;
    }
    ~CPeer() { Close(); }

    // Connects from a loopback address of our choice; options are applied before connecting.
    static CPeer Connect(int nPort, const char* pszFrom = "127.0.0.1",
                         const std::function<void(int)>& fnOptions = {}) {
        CPeer peer = Unconnected();
        if (fnOptions) {
            fnOptions(peer.m_fd);
        }
        if (!peer.ConnectTo(nPort, pszFrom)) {
            peer.Close();
        }
        return peer;
    }

    // A socket that is not connected yet, for a connect that must not open a descriptor.
    static CPeer Unconnected() { return CPeer(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

    // Closes what this peer held and connects anew; true when connected.
    bool Open(int nPort) {
        *this = Unconnected();
        return ConnectTo(nPort);
    }

    bool ConnectTo(int nPort, const char* pszFrom = "127.0.0.1") const {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, pszFrom, &from.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        const sockaddr_in to = To(nPort);
        return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    }

    // Starts a connect without waiting for it; Connected() tells whether it got through.
    bool StartConnect(int nPort) {
        *this = CPeer(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        const sockaddr_in to = To(nPort);
        return ::connect(m_fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 ||
               errno == EINPROGRESS;
    }

    // Waits up to nTimeoutMs for a started connect; true once it is established, and the
    // socket is then blocking again.
    bool Connected(int nTimeoutMs) {
        pollfd p{m_fd, POLLOUT, 0};
        int nError = 0;
        socklen_t nLen = sizeof nError;
        if (::poll(&p, 1, nTimeoutMs) != 1 ||
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &nError, &nLen) != 0 || nError != 0) {
            return false;
        }
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        return true;
    }

    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd != -1; }
    int LocalPort() const { return LocalPortOf(m_fd); }

    bool SendAll(const std::string& s) const {
        std::size_t n = 0;
        while (n < s.size()) {
            ssize_t r = ::send(m_fd, s.data() + n, s.size() - n, MSG_NOSIGNAL);
            if (r <= 0) {
                return false;
            }
            n += static_cast<std::size_t>(r);
        }
        return true;
    }

    // Reads what arrives until nBytes came, the peer closed, or nQuietMs passed without a byte.
    std::string Receive(std::size_t nBytes, int nQuietMs = 5000) const {
        std::string out;
        while (out.size() < nBytes) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, nQuietMs) <= 0) {
                break;
            }
            char buf[65536];
            const ssize_t n = ::recv(m_fd, buf, std::min(sizeof buf, nBytes - out.size()), 0);
            if (n <= 0) {
                m_bPeerClosed = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }

    // Reads until nCount bytes arrived, the peer closed, or the hang bound passed quietly.
    std::string ReadExactly(std::size_t nCount) const {
        return Receive(nCount, static_cast<int>(std::chrono::milliseconds(kHang).count()));
    }

    // True when the server side closed within the bound: a read gives end of stream or a reset.
    bool SeesClose(std::chrono::milliseconds bound = kHang) const {
        const auto until = std::chrono::steady_clock::now() + bound;
        while (!m_bPeerClosed && std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) {
                continue;
            }
            char buf[65536];
            m_bPeerClosed = ::recv(m_fd, buf, sizeof buf, 0) <= 0;
        }
        return m_bPeerClosed;
    }

    // Nothing arrives within a short look (used only where something arriving is the fault).
    bool StaysQuiet(std::chrono::milliseconds look = 100ms) const {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(look.count())) == 0;
    }

    void Reset() {
        linger l{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        Close();
    }

    void Close() {
        if (m_fd != -1) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    static sockaddr_in To(int nPort) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(nPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return to;
    }

    int m_fd = -1;
    // Once a read saw the end, later looks do not wait for it again.
    mutable bool m_bPeerClosed = false;
};

}  // namespace lt
