// peer.h - the one loopback peer of the tests and benchmarks, and the ports they use.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing_native.h"  // the backend's own, from testing/<backend>/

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
    const Fd fd = NewTcpSocket();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    BindTo(fd, addr);
    const int nPort = LocalPortOf(fd);
    CloseFd(fd);
    return nPort;
}

// The port a socket of the server's platform layer is bound to.
inline int LocalPortOf(netplat::Socket s) {
    return LocalPortOf(FdOf(s));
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
    explicit CPeer(lt::Fd fd) : m_fd(fd) {}
    CPeer(CPeer&& o) noexcept : m_fd(o.m_fd), m_bPeerClosed(o.m_bPeerClosed) { o.m_fd = kNoFd; }
    CPeer& operator=(CPeer&& o) noexcept {
        std::swap(m_fd, o.m_fd);
        std::swap(m_bPeerClosed, o.m_bPeerClosed);
        return *this;
    }
    ~CPeer() { Close(); }

    // Connects from a loopback address of our choice; options are applied before connecting.
    static CPeer Connect(int nPort, const char* pszFrom = "127.0.0.1",
                         const std::function<void(lt::Fd)>& fnOptions = {}) {
        CPeer peer = Unconnected();
        if (fnOptions) {
            fnOptions(peer.m_fd);
        }
        if (!peer.ConnectTo(nPort, pszFrom)) {
            peer.Close();
        }
        return peer;
    }

    // Connects to a literal of either family ("::1"); unopened when it did not connect.
    static CPeer ConnectIp(const char* pszIp, int nPort) {
        CPeer peer(NewSocketFor(pszIp, false));
        if (!peer.IsOpen() || !ConnectText(peer.m_fd, pszIp, nPort)) {
            peer.Close();
        }
        return peer;
    }

    // A socket that is not connected yet, for a connect that must not open a descriptor.
    static CPeer Unconnected() { return CPeer(NewTcpSocket()); }

    // Closes what this peer held and connects anew; true when connected.
    bool Open(int nPort) {
        *this = Unconnected();
        return ConnectTo(nPort);
    }

    bool ConnectTo(int nPort, const char* pszFrom = "127.0.0.1") const {
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, pszFrom, &from.sin_addr);
        BindTo(m_fd, from);
        return lt::ConnectTo(m_fd, To(nPort));
    }

    // Starts a connect without waiting for it; Connected() tells whether it got through.
    bool StartConnect(int nPort) {
        *this = CPeer(NewTcpSocket(true));
        return lt::ConnectTo(m_fd, To(nPort)) || ConnectInProgress();
    }

    // Waits up to nTimeoutMs for a started connect; true once it is established, and the
    // socket is then blocking again.
    bool Connected(int nTimeoutMs) {
        PollFd p{m_fd, POLLOUT, 0};
        if (PollFds(&p, 1, nTimeoutMs) != 1 || SocketError(m_fd) != 0) {
            return false;
        }
        SetBlocking(m_fd, true);
        return true;
    }

    lt::Fd Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd != kNoFd; }
    int LocalPort() const { return LocalPortOf(m_fd); }
    int RemotePort() const { return RemotePortOf(m_fd); }

    bool SendAll(const std::string& s) const {
        std::size_t n = 0;
        while (n < s.size()) {
            const long r = SendSome(m_fd, s.data() + n, s.size() - n, false);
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
            PollFd p{m_fd, POLLIN, 0};
            if (PollFds(&p, 1, nQuietMs) <= 0) {
                break;
            }
            char buf[65536];
            const long n = ReceiveSome(m_fd, buf, std::min(sizeof buf, nBytes - out.size()), false);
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
            PollFd p{m_fd, POLLIN, 0};
            if (PollFds(&p, 1, 50) <= 0) {
                continue;
            }
            char buf[65536];
            m_bPeerClosed = ReceiveSome(m_fd, buf, sizeof buf, false) <= 0;
        }
        return m_bPeerClosed;
    }

    // Nothing arrives within a short look (used only where something arriving is the fault).
    bool StaysQuiet(std::chrono::milliseconds look = 100ms) const {
        PollFd p{m_fd, POLLIN, 0};
        return PollFds(&p, 1, static_cast<int>(look.count())) == 0;
    }

    // Without waiting: the bytes read, 0 when the peer closed, kNothingYet or kFailed.
    long ReceiveNow(char* pBuffer, std::size_t nCapacity) const {
        const long n = ReceiveSome(m_fd, pBuffer, nCapacity, true);
        return n >= 0 ? n : Failure();
    }

    // Without waiting: the bytes taken, kNothingYet when the send buffer is full, or kFailed.
    long SendNow(const char* pData, std::size_t nCount) const {
        const long n = SendSome(m_fd, pData, nCount, true);
        return n >= 0 ? n : Failure();
    }

    // Waits up to nTimeoutMs until the peer is ready for what nWanted asks (kReadable,
    // kWritable or both) or broken: what it is ready for, 0 when the time passed.
    unsigned WaitReady(unsigned nWanted, int nTimeoutMs) const {
        PollFd p{m_fd, EventsOf(nWanted), 0};
        return PollFds(&p, 1, nTimeoutMs) == 1 ? ReadyOf(p.revents) : 0u;
    }

    void Reset() {
        SetLingerZero(m_fd);
        Close();
    }

    void Close() {
        if (m_fd != kNoFd) {
            CloseFd(m_fd);
            m_fd = kNoFd;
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
    static long Failure() { return WouldBlock() ? kNothingYet : kFailed; }

    static sockaddr_in To(int nPort) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(nPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return to;
    }

    lt::Fd m_fd = kNoFd;
    // Once a read saw the end, later looks do not wait for it again.
    mutable bool m_bPeerClosed = false;
};

// One UDP peer over loopback, bound to a literal of either family.
class CDatagramPeer {
public:
    struct Datagram {
        std::string strFrom;  // the source's address text
        int nPort = 0;
        std::string data;
    };

    CDatagramPeer() = default;
    CDatagramPeer(const CDatagramPeer&) = delete;
    CDatagramPeer& operator=(const CDatagramPeer&) = delete;
    ~CDatagramPeer() {
        if (m_fd != kNoFd) {
            CloseFd(m_fd);
        }
    }

    // Bound to pszIp and a port of the system's choice (or nPort); false when that failed.
    bool Open(const char* pszIp, int nPort = 0) {
        m_fd = NewSocketFor(pszIp, true);
        return m_fd != kNoFd && BindText(m_fd, pszIp, nPort);
    }
    int Port() const { return LocalPortOf(m_fd); }
    Fd Handle() const { return m_fd; }

    bool SendTo(const char* pszIp, int nPort, const std::string& data) const {
        return SendToText(m_fd, pszIp, nPort, data.data(), data.size()) ==
               static_cast<long>(data.size());
    }

    // The next datagram within nTimeoutMs; false when none came.
    bool Receive(Datagram* pOut, int nTimeoutMs = 10000) const {
        PollFd p{m_fd, POLLIN, 0};
        if (PollFds(&p, 1, nTimeoutMs) != 1) {
            return false;
        }
        std::string buf(65536, '\0');
        const long n = ReceiveFromText(m_fd, buf.data(), buf.size(), &pOut->strFrom, &pOut->nPort);
        if (n < 0) {
            return false;
        }
        buf.resize(static_cast<std::size_t>(n));
        pOut->data = std::move(buf);
        return true;
    }

private:
    Fd m_fd = kNoFd;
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
    std::vector<PollFd> fds;
    fds.reserve(waits.size());
    for (const CPeerWait& w : waits) {
        const Fd fd = w.pPeer != nullptr ? w.pPeer->Fd() : kNoFd;
        fds.push_back({fd, CPeer::EventsOf(w.nWanted), 0});
    }
    const bool bAny = PollFds(fds.data(), fds.size(), nTimeoutMs) > 0;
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
        if (m_fd != kNoFd) {
            CloseFd(m_fd);
        }
    }

    // A port of the system's choice; false when it could not listen.
    bool Open(int nBacklog) {
        m_fd = NewTcpSocket();
        sockaddr_in a{};
        a.sin_family = AF_INET;
        return m_fd != kNoFd && BindTo(m_fd, a) && ::listen(m_fd, nBacklog) == 0;
    }

    // On one address of a family ("::1"), a port of the system's choice.
    bool OpenOn(const char* pszIp, int nBacklog) {
        m_fd = NewSocketFor(pszIp, false);
        return m_fd != kNoFd && BindText(m_fd, pszIp, 0) && ListenOn(m_fd, nBacklog);
    }

    int Port() const { return LocalPortOf(m_fd); }

    // Waits for the next connection; an unopened peer when the accept failed.
    CPeer Accept() const { return CPeer(AcceptOn(m_fd)); }

private:
    Fd m_fd = kNoFd;
};

// A listener whose accept queue is full answers no further connect: the SYN is dropped and the
// connect waits, as one to a host that is down does.
class CSilentServer {
public:
    bool Open() {
        if (!m_server.OpenOn("127.0.0.1", 0)) {
            return false;
        }
        // Fill the queue until a connect no longer gets through at once.
        for (int i = 0; i < 16; ++i) {
            CPeer filler;
            if (!filler.StartConnect(m_server.Port())) {
                return false;
            }
            const bool bIn = filler.Connected(200);
            m_fillers.push_back(std::move(filler));
            if (!bIn) {
                return true;
            }
        }
        return false;
    }
    int Port() const { return m_server.Port(); }

private:
    CPlainListener m_server;
    std::vector<CPeer> m_fillers;
};

}  // namespace lt
