// sockets.cpp - Winsock 2 behind the server's platform calls: sockets, the readiness wait on a
// socket event and the stop event, descriptors and memory.
#include <windows.h>
#include <winsock2.h>

#include <malloc.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "lintara/platform/netplat.h"
#include "lintara/platform/win32/native.h"

namespace netplat {

namespace {

// Each worker waits on one socket only (the accept thread on the listening socket, a receive
// thread on its connection), so one socket event per thread serves every wait it makes.
class CThreadSocketEvent {
public:
    CThreadSocketEvent() : m_hEvent(::WSACreateEvent()) {}
    ~CThreadSocketEvent() {
        if (m_hEvent != WSA_INVALID_EVENT) {
            ::WSACloseEvent(m_hEvent);
        }
    }
    CThreadSocketEvent(const CThreadSocketEvent&) = delete;
    CThreadSocketEvent& operator=(const CThreadSocketEvent&) = delete;

    WSAEVENT Get() const { return m_hEvent; }

private:
    WSAEVENT m_hEvent;
};

DWORD MillisecondsUp(std::chrono::microseconds timeout) {
    if (timeout.count() <= 0) {
        return 0;
    }
    const long long nMs = (timeout.count() + 999) / 1000;
    return nMs >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(nMs);
}

}  // namespace

// ---- socket library -------------------------------------------------------------------------

int StartUp() {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data);
}

void CleanUp() {
    ::WSACleanup();
}

int LastError() {
    return ::WSAGetLastError();
}

// ---- sockets --------------------------------------------------------------------------------

Socket TcpSocket() {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        return kInvalidSocket;
    }
    // Not inherited by a child process, as the other backend's sockets are not.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return Socket{static_cast<std::intptr_t>(s)};
}

int BindAny(Socket s, std::uint16_t nPort) {
    // No SO_REUSEADDR here: on Windows it would let this socket share a port that another
    // listener holds, and connections in TIME_WAIT never block a bind. Exclusive use also
    // keeps other programs from binding the port while the server listens.
    BOOL bOn = TRUE;
    ::setsockopt(Native(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&bOn),
                 sizeof bOn);

    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(nPort);
    return ::bind(Native(s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : -1;
}

int Listen(Socket s, int nBacklog) {
    return ::listen(Native(s), nBacklog) == 0 ? 0 : -1;
}

void SetNonBlocking(Socket s) {
    u_long nOn = 1;
    ::ioctlsocket(Native(s), FIONBIO, &nOn);
}

Socket Accept(Socket s, PeerAddress* pPeer) {
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    int nLen = sizeof addr;
    const SOCKET c = ::accept(Native(s), reinterpret_cast<sockaddr*>(&addr), &nLen);
    if (c == INVALID_SOCKET) {
        return kInvalidSocket;
    }
    // An accepted socket inherits the listening socket's event selection, which would signal
    // the accept thread's event for this connection's data; it waits on its own.
    ::WSAEventSelect(c, nullptr, 0);
    ::SetHandleInformation(reinterpret_cast<HANDLE>(c), HANDLE_FLAG_INHERIT, 0);
    pPeer->nAddress = addr.sin_addr.s_addr;
    pPeer->nPort = addr.sin_port;
    return Socket{static_cast<std::intptr_t>(c)};
}

int CloseSocket(Socket s) {
    if (s == kInvalidSocket) {
        ::WSASetLastError(WSAENOTSOCK);
        return -1;
    }
    return ::closesocket(Native(s)) == 0 ? 0 : -1;
}

int Receive(Socket s, char* pBuffer, int nCapacity) {
    const int n = ::recv(Native(s), pBuffer, nCapacity, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

int Send(Socket s, const char* pData, std::size_t nCount) {
    if (s == kInvalidSocket) {
        ::WSASetLastError(WSAENOTSOCK);
        return -1;
    }
    // Windows raises no signal for a peer that has gone; the rest goes in the next call.
    const int nPart =
        nCount > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(nCount);
    const int n = ::send(Native(s), pData, nPart, 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long SendAvailable(Socket s, const char* pData, std::size_t nCount) {
    if (s == kInvalidSocket) {
        ::WSASetLastError(WSAENOTSOCK);
        return -1;
    }
    // Winsock has no per-call "don't wait": the connections' sockets are non-blocking (Open
    // sets them so), which makes a full buffer WSAEWOULDBLOCK here.
    const int nPart =
        nCount > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(nCount);
    const int n = ::send(Native(s), pData, nPart, 0);
    if (n != SOCKET_ERROR) {
        return n;
    }
    return ::WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
}

std::wstring AddressText(const PeerAddress& peer) {
    in_addr addr;
    addr.s_addr = peer.nAddress;
    char szText[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &addr, szText, sizeof szText) == nullptr) {
        return std::wstring();
    }
    return std::wstring(szText, szText + std::strlen(szText));
}

int HostPort(const PeerAddress& peer) {
    return ntohs(peer.nPort);
}

int BoundPort(Socket s) {
    Address local;
    return LocalAddress(s, &local) == 0 ? local.nPort : -1;
}

namespace {

// Where the system has no text for a Winsock code (wine has none for most): its name and a
// sentence of ours.
const char* WinsockText(int nError) {
    struct Known {
        int nCode;
        const char* pszText;
    };
    static constexpr Known kKnown[] = {
        {WSAEINTR, "WSAEINTR: the call was interrupted"},
        {WSAEBADF, "WSAEBADF: the handle is not valid"},
        {WSAEACCES, "WSAEACCES: access to the address or socket is refused"},
        {WSAEFAULT, "WSAEFAULT: an address given to the call is not valid"},
        {WSAEINVAL, "WSAEINVAL: an argument is not valid for this socket"},
        {WSAEMFILE, "WSAEMFILE: too many sockets are open"},
        {WSAEWOULDBLOCK, "WSAEWOULDBLOCK: the call would have to wait"},
        {WSAEINPROGRESS, "WSAEINPROGRESS: another blocking call is in progress"},
        {WSAEALREADY, "WSAEALREADY: the operation is already under way"},
        {WSAENOTSOCK, "WSAENOTSOCK: the handle is no socket"},
        {WSAEMSGSIZE, "WSAEMSGSIZE: the message is too long"},
        {WSAEAFNOSUPPORT, "WSAEAFNOSUPPORT: the address family is not supported"},
        {WSAEADDRINUSE, "WSAEADDRINUSE: the port is already in use"},
        {WSAEADDRNOTAVAIL, "WSAEADDRNOTAVAIL: the address is not one of this computer"},
        {WSAENETDOWN, "WSAENETDOWN: the network is down"},
        {WSAENETUNREACH, "WSAENETUNREACH: the network cannot be reached"},
        {WSAENETRESET, "WSAENETRESET: the network dropped the connection"},
        {WSAECONNABORTED, "WSAECONNABORTED: this computer aborted the connection"},
        {WSAECONNRESET, "WSAECONNRESET: the peer reset the connection"},
        {WSAENOBUFS, "WSAENOBUFS: no buffer space is left"},
        {WSAEISCONN, "WSAEISCONN: the socket is already connected"},
        {WSAENOTCONN, "WSAENOTCONN: the socket is not connected"},
        {WSAESHUTDOWN, "WSAESHUTDOWN: the socket has been shut down"},
        {WSAETIMEDOUT, "WSAETIMEDOUT: the connection timed out"},
        {WSAECONNREFUSED, "WSAECONNREFUSED: the connection was refused"},
        {WSAEHOSTUNREACH, "WSAEHOSTUNREACH: the host cannot be reached"},
        {WSASYSNOTREADY, "WSASYSNOTREADY: the network subsystem is not ready"},
        {WSANOTINITIALISED, "WSANOTINITIALISED: Winsock has not been started"},
        {WSAHOST_NOT_FOUND, "WSAHOST_NOT_FOUND: no such host is known"},
        {WSATRY_AGAIN, "WSATRY_AGAIN: the name server did not answer; try again"},
        {WSANO_RECOVERY, "WSANO_RECOVERY: the name server failed"},
        {WSANO_DATA, "WSANO_DATA: the name has no address of the kind asked for"},
    };
    for (const Known& known : kKnown) {
        if (known.nCode == nError) {
            return known.pszText;
        }
    }
    return nullptr;
}

}  // namespace

std::string ErrorText(int nError) {
    wchar_t* pszText = nullptr;
    const DWORD nLength = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(nError), 0, reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
    if (nLength == 0 || pszText == nullptr) {
        const char* pszOurs = WinsockText(nError);
        return pszOurs != nullptr ? std::string(pszOurs) : "error " + std::to_string(nError);
    }
    std::wstring text(pszText, nLength);
    ::LocalFree(pszText);
    // The system's sentence ends with a full stop and a line break; the status line has its own.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                             text.back() == L'.')) {
        text.pop_back();
    }
    const int nBytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(nBytes, 0)), '\0');
    if (nBytes > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                              nBytes, nullptr, nullptr);
    }
    return utf8;
}

int EventSelectWait(Socket s, const CAutoEvent& wake, std::chrono::microseconds timeout) {
    thread_local CThreadSocketEvent socketEvent;
    if (socketEvent.Get() == WSA_INVALID_EVENT) {
        ::WSASetLastError(WSA_NOT_ENOUGH_MEMORY);
        return -1;
    }
    // Selecting again on every wait is cheap and records data waiting or a pending connection
    // at once, but not a close that was recorded before: that indication comes once per
    // connection, and the last data may still have been waiting when it was taken. The
    // readiness select reports holds for as long as the close does, so it asks once the
    // selection is in place (a close after that signals the event).
    if (::WSAEventSelect(Native(s), socketEvent.Get(), FD_READ | FD_ACCEPT | FD_CLOSE) != 0) {
        return -1;
    }
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(Native(s), &readable);
    timeval now = {0, 0};
    const int nReady = ::select(0, &readable, nullptr, nullptr, &now);
    if (nReady == SOCKET_ERROR) {
        return -1;
    }
    if (nReady > 0) {
        return 1;
    }
    WSAEVENT events[2] = {socketEvent.Get(), Native(wake.Handle())};
    const DWORD nEvents = wake.Handle() != kNoEvent ? 2 : 1;
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            until - std::chrono::steady_clock::now());
        const DWORD nWhich =
            ::WSAWaitForMultipleEvents(nEvents, events, FALSE, MillisecondsUp(left), FALSE);
        if (nWhich == WSA_WAIT_FAILED) {
            return -1;
        }
        if (nWhich == WSA_WAIT_EVENT_0 + 1) {
            // The wait consumed the auto-reset signal; the caller's own test must still see it.
            ::SetEvent(events[1]);
            return 0;
        }
        if (nWhich != WSA_WAIT_EVENT_0) {
            return 0;
        }
        WSANETWORKEVENTS happened;
        if (::WSAEnumNetworkEvents(Native(s), socketEvent.Get(), &happened) != 0) {
            return -1;
        }
        if ((happened.lNetworkEvents & (FD_READ | FD_ACCEPT | FD_CLOSE)) != 0) {
            return 1;
        }
        // Nothing of this socket: a connection accepted on this thread signalled the event
        // before its inherited selection was cancelled.
    }
}

void Sleep(std::chrono::milliseconds duration) {
    ::Sleep(duration.count() <= 0 ? 0 : static_cast<DWORD>(duration.count()));
}

// ---- descriptors and memory -----------------------------------------------------------------

// Windows has no descriptor limit a process sets: sockets are kernel handles (at most 2^24 per
// process), and what runs out first is the memory behind them, which accept reports as no
// buffer space, or the provider's own socket count.
bool IsOutOfDescriptors(int nError) {
    return nError == WSAENOBUFS || nError == WSAEMFILE;
}

long RaiseDescriptorLimit() {
    return 1L << 24;
}

// The spare is a socket: closing it gives back one socket's worth of what ran out.
SpareDescriptor OpenSpareDescriptor() {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return s == INVALID_SOCKET ? kNoSpare : SpareDescriptor{static_cast<std::intptr_t>(s)};
}

void CloseSpareDescriptor(SpareDescriptor spare) {
    if (spare != kNoSpare) {
        ::closesocket(static_cast<SOCKET>(static_cast<std::intptr_t>(spare)));
    }
}

void ReturnFreeMemory() {
    _heapmin();
}

void LimitHeapArenas() {
    // One process heap serves every thread here.
}

}  // namespace netplat
