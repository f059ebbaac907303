// testing_native.h - the Windows side of the test helpers: the peers' socket calls (Winsock),
// the error codes the tests expect, the process's threads and standard error. peer.h,
// stderr_capture.h and the tests reach the system only through these.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <fcntl.h>
#include <io.h>
#include <psapi.h>
#include <sys/stat.h>
#include <tlhelp32.h>
#include <ws2tcpip.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "lintara/platform/win32/native.h"

namespace lt {

// ---- sockets --------------------------------------------------------------------------------

using Fd = SOCKET;
inline constexpr Fd kNoFd = INVALID_SOCKET;
using PollFd = WSAPOLLFD;

inline Fd FdOf(netplat::Socket s) {
    return netplat::Native(s);
}

// The peers keep the socket library up for the whole process: a listener's Close releases
// its own use of it while peers still hold sockets.
inline bool WinsockUp() {
    static const bool bUp = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return bUp;
}

inline bool SetBlocking(Fd fd, bool bBlocking) {
    u_long nNonBlocking = bBlocking ? 0 : 1;
    return ::ioctlsocket(fd, FIONBIO, &nNonBlocking) == 0;
}

inline Fd NewTcpSocket(bool bNonBlocking = false) {
    WinsockUp();
    const Fd fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (fd != kNoFd) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
        if (bNonBlocking) {
            SetBlocking(fd, false);
        }
    }
    return fd;
}

inline void CloseFd(Fd fd) {
    ::closesocket(fd);
}

inline bool BindTo(Fd fd, const sockaddr_in& addr) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

inline bool ConnectTo(Fd fd, const sockaddr_in& addr) {
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

inline Fd AcceptOn(Fd fd) {
    return ::accept(fd, nullptr, nullptr);
}

// After a connect on a non-blocking socket: the connect goes on in the background.
inline bool ConnectInProgress() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}

inline int PollFds(PollFd* pFds, std::size_t nCount, int nTimeoutMs) {
    return ::WSAPoll(pFds, static_cast<ULONG>(nCount), nTimeoutMs);
}

inline int SocketError(Fd fd) {
    int nError = 0;
    int nLen = sizeof nError;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&nError), &nLen) == 0
               ? nError
               : -1;
}

// Of either family: the port lies at the same place in both.
inline int LocalPortOf(Fd fd) {
    sockaddr_storage a{};
    int n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
}

namespace detail {

// Winsock has no per-call "don't wait": the socket is made non-blocking for the one call.
template <class Call>
long WithoutWaiting(Fd fd, bool bNoWait, Call call) {
    if (bNoWait) {
        SetBlocking(fd, false);
    }
    const int n = call();
    const int nError = ::WSAGetLastError();
    if (bNoWait) {
        SetBlocking(fd, true);
    }
    ::WSASetLastError(nError);
    return n == SOCKET_ERROR ? -1 : static_cast<long>(n);
}

inline int Part(std::size_t nCount) {
    return nCount > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(nCount);
}

}  // namespace detail

// Bytes moved, or -1 (WouldBlock tells whether it only would have waited).
inline long SendSome(Fd fd, const char* pData, std::size_t nCount, bool bNoWait) {
    return detail::WithoutWaiting(fd, bNoWait,
                                  [&] { return ::send(fd, pData, detail::Part(nCount), 0); });
}

inline long ReceiveSome(Fd fd, char* pBuffer, std::size_t nCapacity, bool bNoWait) {
    return detail::WithoutWaiting(fd, bNoWait,
                                  [&] { return ::recv(fd, pBuffer, detail::Part(nCapacity), 0); });
}

inline bool WouldBlock() {
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
}

// Closing then resets the connection instead of ending it in order.
inline void SetLingerZero(Fd fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
}

enum class Buffer { kSend, kReceive };

inline void SetBufferSize(Fd fd, Buffer which, int nBytes) {
    ::setsockopt(fd, SOL_SOCKET, which == Buffer::kSend ? SO_SNDBUF : SO_RCVBUF,
                 reinterpret_cast<const char*>(&nBytes), sizeof nBytes);
}

inline int BufferSize(Fd fd, Buffer which) {
    int nBytes = 0;
    int nLen = sizeof nBytes;
    ::getsockopt(fd, SOL_SOCKET, which == Buffer::kSend ? SO_SNDBUF : SO_RCVBUF,
                 reinterpret_cast<char*>(&nBytes), &nLen);
    return nBytes;
}

// Whether a listener on all addresses could bind nPort now.
inline bool PortIsFree(int nPort) {
    const Fd fd = NewTcpSocket();
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(nPort));
    const bool bFree = BindTo(fd, a);
    CloseFd(fd);
    return bFree;
}

// ---- sockets of either family, by address text ----------------------------------------------

using AddrLen = int;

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
    WinsockUp();
    const int nFamily = std::string(pszIp).find(':') != std::string::npos ? AF_INET6 : AF_INET;
    const Fd fd = ::socket(nFamily, bDatagram ? SOCK_DGRAM : SOCK_STREAM,
                           bDatagram ? IPPROTO_UDP : IPPROTO_TCP);
    if (fd != kNoFd) {
        ::SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
    }
    return fd;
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
    const int nSent =
        ::sendto(fd, pData, detail::Part(nCount), 0, reinterpret_cast<const sockaddr*>(&a), n);
    return nSent == SOCKET_ERROR ? -1 : static_cast<long>(nSent);
}

// One datagram and its source's text and port; -1 failed.
inline long ReceiveFromText(Fd fd, char* pBuffer, std::size_t nCapacity, std::string* pIp,
                            int* pPort) {
    sockaddr_storage a{};
    AddrLen n = sizeof a;
    const int nGot =
        ::recvfrom(fd, pBuffer, detail::Part(nCapacity), 0, reinterpret_cast<sockaddr*>(&a), &n);
    char sz[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET6) {
        auto* p = reinterpret_cast<sockaddr_in6*>(&a);
        ::inet_ntop(AF_INET6, &p->sin6_addr, sz, sizeof sz);
        *pPort = ntohs(p->sin6_port);
    } else {
        auto* p = reinterpret_cast<sockaddr_in*>(&a);
        ::inet_ntop(AF_INET, &p->sin_addr, sz, sizeof sz);
        *pPort = ntohs(p->sin_port);
    }
    *pIp = sz;
    return nGot == SOCKET_ERROR ? -1 : static_cast<long>(nGot);
}

// The port of the far end of a connected socket of either family.
inline int RemotePortOf(Fd fd) {
    sockaddr_storage a{};
    int n = sizeof a;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &n);
    return a.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&a)->sin6_port)
                                   : ntohs(reinterpret_cast<const sockaddr_in*>(&a)->sin_port);
}

inline bool SetBroadcastOn(Fd fd) {
    BOOL bOn = TRUE;
    return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&bOn),
                        sizeof bOn) == 0;
}

// ---- the error codes the server reports ------------------------------------------------------

inline constexpr int kErrorReset = WSAECONNRESET;        // the peer reset the connection
inline constexpr int kErrorWouldBlock = WSAEWOULDBLOCK;  // a send the system could not take now
inline constexpr int kErrorNotOpen = WSAENOTSOCK;        // a socket that was closed before
inline constexpr int kErrorInjected = WSAENOBUFS;        // what a test makes a wait fail with
// A port another listener holds: that listener took it for exclusive use.
inline constexpr int kErrorInUse = WSAEACCES;
inline constexpr int kErrorAddressInUse = WSAEADDRINUSE;  // a port taken without exclusive use

// The socket keeps its port from every other, however that one binds: SO_EXCLUSIVEADDRUSE.
// Wine applies Linux's bind rules whatever the option says, so a second bind proves nothing
// there: the option itself is read.
inline bool HoldsPortForItself(netplat::Socket s) {
    BOOL bOn = FALSE;
    int nLen = sizeof bOn;
    return ::getsockopt(FdOf(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&bOn),
                        &nLen) == 0 &&
           bOn != FALSE;
}

// Whether a peer's reset reaches a server that waits with WSAEventSelect only as an orderly
// close. Wine's server reads the socket's pending error while it watches the socket for the
// event, so the reset is gone before recv; Windows itself reports WSAECONNRESET.
inline bool ResetLooksLikeOrderlyClose() {
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// ---- the process ----------------------------------------------------------------------------

// Threads of the process now.
inline int ThreadsNow() {
    const HANDLE hSnap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnap == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int n = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL b = ::Thread32First(hSnap, &entry); b; b = ::Thread32Next(hSnap, &entry)) {
        n += entry.th32OwnerProcessID == ::GetCurrentProcessId() ? 1 : 0;
    }
    ::CloseHandle(hSnap);
    return n;
}

// The process's working set in KiB; -1 when the system does not say.
inline long ResidentKiB() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters) == FALSE) {
        return -1;
    }
    return static_cast<long>(counters.WorkingSetSize / 1024);
}

// Standard error in a temporary file while it lives.
class CNativeStderrRedirect {
public:
    CNativeStderrRedirect() {
        char szDir[MAX_PATH] = {}, szPath[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, szDir);
        ::GetTempFileNameA(szDir, "lte", 0, szPath);
        m_strPath = szPath;
        m_saved = ::_dup(2);
        m_fd = ::_open(szPath, _O_WRONLY | _O_BINARY | _O_TRUNC, _S_IREAD | _S_IWRITE);
        ::_dup2(m_fd, 2);
    }
    ~CNativeStderrRedirect() {
        ::_dup2(m_saved, 2);
        ::_close(m_saved);
        ::_close(m_fd);
        std::remove(m_strPath.c_str());
    }
    CNativeStderrRedirect(const CNativeStderrRedirect&) = delete;
    CNativeStderrRedirect& operator=(const CNativeStderrRedirect&) = delete;

    // What was written so far, read through a second opening: the writers' position stays.
    std::string Text() const {
        std::ifstream in(m_strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_strPath;
    int m_saved = -1;
    int m_fd = -1;
};

}  // namespace lt
