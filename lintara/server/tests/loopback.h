// loopback.h - real loopback peers, a callback recorder and stderr capture for the server tests.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tcpcustom.h"
#include "tcplistener.h"

namespace lt {

using namespace std::chrono_literals;

// Bound for waits that only detect a hang; never a measure of speed.
inline constexpr auto kHang = std::chrono::seconds(10);

// ---- peers ----------------------------------------------------------------------------------

class CPeer {
public:
    CPeer() = default;
    explicit CPeer(int fd) : m_fd(fd) {}
    CPeer(CPeer&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    CPeer& operator=(CPeer&& o) noexcept {
        std::swap(m_fd, o.m_fd);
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

    bool ConnectTo(int nPort, const char* pszFrom = "127.0.0.1") const {
        int fd = m_fd;
        sockaddr_in from{};
        from.sin_family = AF_INET;
        ::inet_pton(AF_INET, pszFrom, &from.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(nPort));
        ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        return ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }

    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd != -1; }

    int LocalPort() const {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n);
        return ntohs(a.sin_port);
    }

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

    // Reads until nCount bytes arrived, the peer closed, or the hang bound passed.
    std::string ReadExactly(std::size_t nCount) const {
        std::string s;
        auto until = std::chrono::steady_clock::now() + kHang;
        while (s.size() < nCount && std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            char buf[65536];
            ssize_t r = ::recv(m_fd, buf, std::min(sizeof buf, nCount - s.size()), 0);
            if (r <= 0) {
                break;
            }
            s.append(buf, static_cast<std::size_t>(r));
        }
        return s;
    }

    // True when the server side closed: a read gives end of stream or a reset.
    bool SeesClose() const {
        auto until = std::chrono::steady_clock::now() + kHang;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                continue;
            }
            char buf[65536];
            ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
            if (r <= 0) {
                return true;
            }
        }
        return false;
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
    int m_fd = -1;
};

// ---- callback recorder ----------------------------------------------------------------------

enum class Ev { Connect, Disconnect, Receive, ClientError, ServerError };

struct CEvent {
    Ev kind;
    CTcpCustom* pClient;
    std::uint64_t nSerial;
    std::wstring strAddress;
    int nPort;
    netplat::Socket nSocket;  // the server side's socket when the event was reported
    std::string data;
    int nError;
    std::thread::id thread;
};

// The owner of a listener in the tests: records every callback in order.
class CRecorder {
public:
    void Attach(CTcpListener& server) {
        server.m_pOwner = this;
        server.m_pfnOnConnect = &OnConnect;
        server.m_pfnOnDisconnect = &OnDisconnect;
        server.m_pfnOnReceive = &OnReceive;
        server.m_pfnOnClientError = &OnClientError;
        server.m_pfnOnServerError = &OnServerError;
    }

    std::vector<CEvent> Events() {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_events;
    }

    // The events recorded from index nFrom on, waiting up to a moment for the first of them.
    std::vector<CEvent> EventsFrom(std::size_t nFrom, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cv.wait_for(lock, wait, [&] { return m_events.size() > nFrom; });
        if (nFrom >= m_events.size()) {
            return {};
        }
        return std::vector<CEvent>(m_events.begin() + static_cast<std::ptrdiff_t>(nFrom),
                                   m_events.end());
    }

    std::size_t Count(Ev kind) {
        std::lock_guard<std::mutex> lock(m_mtx);
        return CountLocked(kind);
    }

    // Waits (up to the hang bound) until at least n events of this kind were recorded.
    bool WaitCount(Ev kind, std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, kHang, [&] { return CountLocked(kind) >= n; });
    }

    // Waits until the received bytes of one client add up to n.
    bool WaitBytes(std::uint64_t nSerial, std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, kHang, [&] { return BytesLocked(nSerial).size() >= n; });
    }

    std::string Bytes(std::uint64_t nSerial) {
        std::lock_guard<std::mutex> lock(m_mtx);
        return BytesLocked(nSerial);
    }

    // Runs inside every later callback, on its thread: lets a test hold a worker there.
    void SetHook(std::function<void(const CEvent&)> fn) {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_fnHook = std::move(fn);
    }

private:
    static void Add(void* pOwner, CEvent e) {
        auto* self = static_cast<CRecorder*>(pOwner);
        e.thread = std::this_thread::get_id();
        std::function<void(const CEvent&)> fnHook;
        {
            std::lock_guard<std::mutex> lock(self->m_mtx);
            fnHook = self->m_fnHook;
        }
        if (fnHook) {
            fnHook(e);
        }
        std::lock_guard<std::mutex> lock(self->m_mtx);
        self->m_events.push_back(std::move(e));
        self->m_cv.notify_all();
    }
    static CEvent Of(Ev kind, CTcpCustom* p) {
        // The socket is read only where no other thread can be closing it.
        const bool bOwnThread = kind == Ev::Connect || kind == Ev::Receive;
        return CEvent{kind,
                      p,
                      p->m_nSerial,
                      p->m_strAddress,
                      p->m_nPort,
                      bOwnThread ? p->m_socket : netplat::kInvalidSocket,
                      {},
                      0,
                      {}};
    }
    static void OnConnect(void* o, CTcpCustom* p) { Add(o, Of(Ev::Connect, p)); }
    static void OnDisconnect(void* o, CTcpCustom* p) { Add(o, Of(Ev::Disconnect, p)); }
    static void OnReceive(void* o, CTcpCustom* p, const char* d, int n) {
        CEvent e = Of(Ev::Receive, p);
        e.data.assign(d, static_cast<std::size_t>(n));
        Add(o, std::move(e));
    }
    static void OnClientError(void* o, CTcpCustom* p, int nError) {
        CEvent e = Of(Ev::ClientError, p);
        e.nError = nError;
        Add(o, std::move(e));
    }
    static void OnServerError(void* o, CTcpListener*, int nError) {
        Add(o, CEvent{Ev::ServerError, nullptr, 0, {}, 0, netplat::kInvalidSocket, {}, nError, {}});
    }

    std::size_t CountLocked(Ev kind) const {
        std::size_t n = 0;
        for (const CEvent& e : m_events) {
            n += e.kind == kind ? 1 : 0;
        }
        return n;
    }
    std::string BytesLocked(std::uint64_t nSerial) const {
        std::string s;
        for (const CEvent& e : m_events) {
            if (e.kind == Ev::Receive && e.nSerial == nSerial) {
                s += e.data;
            }
        }
        return s;
    }

    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::vector<CEvent> m_events;
    std::function<void(const CEvent&)> m_fnHook;
};

// ---- helpers --------------------------------------------------------------------------------

inline int ListeningPort(const CTcpListener& server) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(server.m_sockListen, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(a.sin_port);
}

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

inline bool AllConnectionsDestroyed() {
    return CTcpCustom::ConstructedCount() == CTcpCustom::DestroyedCount();
}

// Threads of the process, counted after one start and stop of a listener so that threads a
// runtime starts on first use are already there.
inline int ThreadCount() {
    static const bool bWarm = [] {
        CTcpListener warm;
        return warm.Open() == 1 && warm.Close(1, L"") == 1;
    }();
    (void)bWarm;
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            n += e->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(d);
    }
    return n;
}

// Standard error goes to a file while this lives; Text() reads what was written so far.
class CStderrCapture {
public:
    CStderrCapture() {
        std::fflush(stderr);
        m_saved = ::dup(2);
        char path[] = "/tmp/lintara-stderr-XXXXXX";
        m_fd = ::mkstemp(path);
        ::unlink(path);
        ::dup2(m_fd, 2);
    }
    ~CStderrCapture() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
        ::close(m_fd);
    }
    std::string Text() const {
        std::fflush(stderr);
        std::string s;
        char buf[4096];
        off_t off = 0;
        ssize_t n;
        while ((n = ::pread(m_fd, buf, sizeof buf, off)) > 0) {
            s.append(buf, static_cast<std::size_t>(n));
            off += n;
        }
        return s;
    }
    std::size_t CountOf(const std::string& text) const {
        std::string s = Text();
        std::size_t n = 0;
        for (auto pos = s.find(text); pos != std::string::npos; pos = s.find(text, pos + 1)) {
            ++n;
        }
        return n;
    }

private:
    int m_saved = -1;
    int m_fd = -1;
};

}  // namespace lt
