// testing_native.h - the POSIX side of the test helpers: the peers' socket calls, the error
// codes the tests expect, the process's threads and standard error. peer.h, stderr_capture.h
// and the tests reach the system only through these.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "lintara/platform/posix/native.h"

namespace lt {

// ---- sockets --------------------------------------------------------------------------------

using Fd = int;
inline constexpr Fd kNoFd = -1;
using PollFd = pollfd;

inline Fd FdOf(netplat::Socket s) {
    return netplat::Descriptor(s);
}

inline Fd NewTcpSocket(bool bNonBlocking = false) {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (bNonBlocking ? SOCK_NONBLOCK : 0), 0);
}

inline void CloseFd(Fd fd) {
    ::close(fd);
}

inline bool BindTo(Fd fd, const sockaddr_in& addr) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

inline bool ConnectTo(Fd fd, const sockaddr_in& addr) {
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

inline Fd AcceptOn(Fd fd) {
    return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

// After a connect on a non-blocking socket: the connect goes on in the background.
inline bool ConnectInProgress() {
    return errno == EINPROGRESS;
}

inline int PollFds(PollFd* pFds, std::size_t nCount, int nTimeoutMs) {
    return ::poll(pFds, static_cast<nfds_t>(nCount), nTimeoutMs);
}

inline bool SetBlocking(Fd fd, bool bBlocking) {
    const int nFlags = ::fcntl(fd, F_GETFL);
    return ::fcntl(fd, F_SETFL, bBlocking ? nFlags & ~O_NONBLOCK : nFlags | O_NONBLOCK) == 0;
}

inline int SocketError(Fd fd) {
    int nError = 0;
    socklen_t nLen = sizeof nError;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &nError, &nLen) == 0 ? nError : -1;
}

// Of either family: the port lies at the same place in both.
inline int LocalPortOf(Fd fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
}

// Bytes moved, or -1 (WouldBlock tells whether it only would have waited).
inline long SendSome(Fd fd, const char* pData, std::size_t nCount, bool bNoWait) {
    return static_cast<long>(
        ::send(fd, pData, nCount, MSG_NOSIGNAL | (bNoWait ? MSG_DONTWAIT : 0)));
}

inline long ReceiveSome(Fd fd, char* pBuffer, std::size_t nCapacity, bool bNoWait) {
    return static_cast<long>(::recv(fd, pBuffer, nCapacity, bNoWait ? MSG_DONTWAIT : 0));
}

inline bool WouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// Closing then resets the connection instead of ending it in order.
inline void SetLingerZero(Fd fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

enum class Buffer { kSend, kReceive };

inline void SetBufferSize(Fd fd, Buffer which, int nBytes) {
    ::setsockopt(fd, SOL_SOCKET, which == Buffer::kSend ? SO_SNDBUF : SO_RCVBUF, &nBytes,
                 sizeof nBytes);
}

inline int BufferSize(Fd fd, Buffer which) {
    int nBytes = 0;
    socklen_t nLen = sizeof nBytes;
    ::getsockopt(fd, SOL_SOCKET, which == Buffer::kSend ? SO_SNDBUF : SO_RCVBUF, &nBytes, &nLen);
    return nBytes;
}

// Whether a listener on all addresses could bind nPort now (connections in TIME_WAIT aside).
inline bool PortIsFree(int nPort) {
    const Fd fd = NewTcpSocket();
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(nPort));
    const bool bFree = BindTo(fd, a);
    CloseFd(fd);
    return bFree;
}

// ---- sockets of either family, by address text ----------------------------------------------

using AddrLen = socklen_t;

// A literal ("127.0.0.1", "::1") and a port as a socket address; false for anything else.
inline bool SocketAddressOf(const char* pszIp, int nPort, sockaddr_storage* pOut, AddrLen* pLen) {
    *pOut = sockaddr_storage{};
    auto* p4 = reinterpret_cast<sockaddr_in*>(pOut);
    auto* p6 = reinterpret_cast<sockaddr_in6*>(pOut);
    if (::inet_pton(AF_INET, pszIp, &p4->sin_addr) == 1) {
        p4->sin_family = AF_INET;
        p4->sin_port = htons(static_cast<std::uint16_t>(nPort));
        *pLen = sizeof *p4;
        return true;
    }
    if (::inet_pton(AF_INET6, pszIp, &p6->sin6_addr) == 1) {
        p6->sin6_family = AF_INET6;
        p6->sin6_port = htons(static_cast<std::uint16_t>(nPort));
        *pLen = sizeof *p6;
        return true;
    }
    return false;
}

// A socket of the literal's family.
inline Fd NewSocketFor(const char* pszIp, bool bDatagram) {
    const int nFamily = std::string(pszIp).find(':') != std::string::npos ? AF_INET6 : AF_INET;
    return ::socket(nFamily, (bDatagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
}

inline bool BindText(Fd fd, const char* pszIp, int nPort) {
    sockaddr_storage a;
    AddrLen n = 0;
    return SocketAddressOf(pszIp, nPort, &a, &n) &&
           ::bind(fd, reinterpret_cast<const sockaddr*>(&a), n) == 0;
}

inline bool ConnectText(Fd fd, const char* pszIp, int nPort) {
    sockaddr_storage a;
    AddrLen n = 0;
    return SocketAddressOf(pszIp, nPort, &a, &n) &&
           ::connect(fd, reinterpret_cast<const sockaddr*>(&a), n) == 0;
}

inline bool ListenOn(Fd fd, int nBacklog) {
    return ::listen(fd, nBacklog) == 0;
}

// One datagram, waiting as a blocking socket does: the bytes sent, or -1.
inline long SendToText(Fd fd, const char* pszIp, int nPort, const char* pData, std::size_t nCount) {
    sockaddr_storage a;
    AddrLen n = 0;
    if (!SocketAddressOf(pszIp, nPort, &a, &n)) {
        return -1;
    }
    return static_cast<long>(
        ::sendto(fd, pData, nCount, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), n));
}

// One datagram and its source's text and port; -1 failed.
inline long ReceiveFromText(Fd fd, char* pBuffer, std::size_t nCapacity, std::string* pIp,
                            int* pPort) {
    sockaddr_storage a{};
    AddrLen n = sizeof a;
    const long nGot = static_cast<long>(
        ::recvfrom(fd, pBuffer, nCapacity, 0, reinterpret_cast<sockaddr*>(&a), &n));
    char sz[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET6) {
        const auto* p = reinterpret_cast<const sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &p->sin6_addr, sz, sizeof sz);
        *pPort = ntohs(p->sin6_port);
    } else {
        const auto* p = reinterpret_cast<const sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &p->sin_addr, sz, sizeof sz);
        *pPort = ntohs(p->sin_port);
    }
    *pIp = sz;
    return nGot;
}

// The port of the far end of a connected socket of either family.
inline int RemotePortOf(Fd fd) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
}

inline bool SetBroadcastOn(Fd fd) {
    int nOn = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &nOn, sizeof nOn) == 0;
}

// ---- the error codes the server reports ------------------------------------------------------

inline constexpr int kErrorReset = ECONNRESET;   // the peer reset the connection
inline constexpr int kErrorWouldBlock = EAGAIN;  // a send the system could not take now
inline constexpr int kErrorNotOpen = EBADF;      // a socket that was closed before
inline constexpr int kErrorInjected = ENOMEM;    // what a test makes a wait fail with
inline constexpr int kErrorInUse = EADDRINUSE;   // a port another listener holds
inline constexpr int kErrorAddressInUse = EADDRINUSE;

// The socket keeps its port from every other: without SO_REUSEPORT no second socket binds it.
inline bool HoldsPortForItself(netplat::Socket s) {
    int nOn = 1;
    socklen_t nLen = sizeof nOn;
    return ::getsockopt(FdOf(s), SOL_SOCKET, SO_REUSEPORT, &nOn, &nLen) == 0 && nOn == 0;
}

// Whether a peer's reset reaches the server only as an orderly close: never here.
inline bool ResetLooksLikeOrderlyClose() {
    return false;
}

// ---- the process ----------------------------------------------------------------------------

// Threads of the process now.
inline int ThreadsNow() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d)) {
            n += e->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(d);
    }
    return n;
}

// The process's resident memory in KiB; -1 when the system does not say.
inline long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.rfind("VmRSS:", 0) == 0) {
            return std::strtol(strLine.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// Standard error in a temporary file while it lives.
class CNativeStderrRedirect {
public:
    CNativeStderrRedirect() {
        m_saved = ::dup(2);
        char path[] = "/tmp/lintara-stderr-XXXXXX";
        m_fd = ::mkstemp(path);
        ::unlink(path);
        ::dup2(m_fd, 2);
    }
    ~CNativeStderrRedirect() {
        ::dup2(m_saved, 2);
        ::close(m_saved);
        ::close(m_fd);
    }
    CNativeStderrRedirect(const CNativeStderrRedirect&) = delete;
    CNativeStderrRedirect& operator=(const CNativeStderrRedirect&) = delete;

    // What was written so far; the writers' position stays where it is.
    std::string Text() const {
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

private:
    int m_saved = -1;
    int m_fd = -1;
};

}  // namespace lt
