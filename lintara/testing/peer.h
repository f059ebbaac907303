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
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lintara/platform/posix/native.h"

namespace lt {

using namespace std::chrono_literals;

// Bound for waits that only detect a hang; never a measure of speed.
inline constexpr auto kHang = std::chrono::seconds(10);

// Waits until pred holds, looking again every step, up to the bound (unless told, the hang
// bound). A look that costs a process or a file read wants a longer step.
inline bool Eventually(const std::function<bool()>& pred, std::chrono::milliseconds bound = kHang,
                       std::chrono::milliseconds step = 2ms) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

// What a client sends when every line shown must tell whose it is: eight-digit counters
// spelt in ten letters of its own from cFirst on, at least nBytes long.
inline std::string CounterStream(char cFirst, std::size_t nBytes) {
    std::string s;
    for (std::size_t i = 0; s.size() < nBytes; ++i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08zu", i);
        for (const char* p = digits; *p != '\0'; ++p) {
            s += static_cast<char>(cFirst + (*p - '0'));
        }
    }
    return s;
}

// Whether c is one of the letters of the counter stream from cFirst.
inline bool InCounterStream(char cFirst, wchar_t c) {
    return c >= cFirst && c < cFirst + 10;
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

// The port a socket of the server's platform layer is bound to.
inline int LocalPortOf(netplat::Socket s) {
    return LocalPortOf(netplat::Descriptor(s));
}

// What a peer is ready for after WaitReady or WaitAny.
enum : unsigned {
    kReadable = 1,  // a read does not block (it may tell of the end)
    kWritable = 2,
    kBroken = 4,  // hung up or failed
};

// Results of the reads and writes that never wait, besides a byte count (and 0: the peer
// closed, for a read).
inline constexpr long kNothingYet = -1;
inline constexpr long kFailed = -2;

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

    // Without waiting: the bytes read, 0 when the peer closed, kNothingYet or kFailed.
    long ReceiveNow(char* pBuffer, std::size_t nCapacity) const {
        const ssize_t n = ::recv(m_fd, pBuffer, nCapacity, MSG_DONTWAIT);
        return n >= 0 ? static_cast<long>(n) : Failure();
    }

    // Without waiting: the bytes taken, kNothingYet when the send buffer is full, or kFailed.
    long SendNow(const char* pData, std::size_t nCount) const {
        const ssize_t n = ::send(m_fd, pData, nCount, MSG_NOSIGNAL | MSG_DONTWAIT);
        return n >= 0 ? static_cast<long>(n) : Failure();
    }

    // Waits up to nTimeoutMs until the peer is ready for what nWanted asks (kReadable,
    // kWritable or both) or broken: what it is ready for, 0 when the time passed.
    unsigned WaitReady(unsigned nWanted, int nTimeoutMs) const {
        pollfd p{m_fd, EventsOf(nWanted), 0};
        return ::poll(&p, 1, nTimeoutMs) == 1 ? ReadyOf(p.revents) : 0u;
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

    static short EventsOf(unsigned nWanted) {
        return static_cast<short>(((nWanted & kReadable) != 0 ? POLLIN : 0) |
                                  ((nWanted & kWritable) != 0 ? POLLOUT : 0));
    }

    static unsigned ReadyOf(short nEvents) {
        unsigned n = 0;
        n |= (nEvents & (POLLIN | POLLHUP | POLLERR)) != 0 ? kReadable : 0u;
        n |= (nEvents & POLLOUT) != 0 ? kWritable : 0u;
        n |= (nEvents & (POLLHUP | POLLERR)) != 0 ? kBroken : 0u;
        return n;
    }

private:
    static long Failure() {
        return errno == EAGAIN || errno == EWOULDBLOCK ? kNothingYet : kFailed;
    }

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

// One peer of a wait over many: a null peer is left out, nWanted is what to wait for, and the
// wait sets nReady.
struct CPeerWait {
    const CPeer* pPeer = nullptr;
    unsigned nWanted = kReadable;
    unsigned nReady = 0;
};

// Waits up to nTimeoutMs until one of the peers is ready; false when none became so.
inline bool WaitAny(std::vector<CPeerWait>& waits, int nTimeoutMs) {
    std::vector<pollfd> fds;
    fds.reserve(waits.size());
    for (const CPeerWait& w : waits) {
        const int fd = w.pPeer != nullptr ? w.pPeer->Fd() : -1;
        fds.push_back({fd, CPeer::EventsOf(w.nWanted), 0});
    }
    const bool bAny = ::poll(fds.data(), fds.size(), nTimeoutMs) > 0;
    for (std::size_t i = 0; i < waits.size(); ++i) {
        waits[i].nReady = bAny ? CPeer::ReadyOf(fds[i].revents) : 0u;
    }
    return bAny;
}

// A plain listening socket on all addresses, for a reference server beside the listener.
class CPlainListener {
public:
    CPlainListener() = default;
    CPlainListener(const CPlainListener&) = delete;
    CPlainListener& operator=(const CPlainListener&) = delete;
    ~CPlainListener() {
        if (m_fd != -1) {
            ::close(m_fd);
        }
    }

    // A port of the system's choice; false when it could not listen.
    bool Open(int nBacklog) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        return m_fd != -1 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
               ::listen(m_fd, nBacklog) == 0;
    }

    int Port() const { return LocalPortOf(m_fd); }

    // Waits for the next connection; an unopened peer when the accept failed.
    CPeer Accept() const { return CPeer(::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)); }

private:
    int m_fd = -1;
};

}  // namespace lt
