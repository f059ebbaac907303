// inet.cpp - Winsock addresses of either family, the bounded connect, datagram sockets and name
// resolution.
#include <windows.h>
#include <winsock2.h>

#include <mswsock.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "lintara/platform/netplat.h"
#include "lintara/platform/win32/native.h"

namespace netplat {

namespace {

constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

int ToSockaddr(const Address& a, sockaddr_storage* pStorage) {
    std::memset(pStorage, 0, sizeof *pStorage);
    if (a.family == Family::kIpv4) {
        auto* p = reinterpret_cast<sockaddr_in*>(pStorage);
        p->sin_family = AF_INET;
        p->sin_port = htons(a.nPort);
        std::memcpy(&p->sin_addr, a.bytes.data(), 4);
        return sizeof *p;
    }
    auto* p = reinterpret_cast<sockaddr_in6*>(pStorage);
    p->sin6_family = AF_INET6;
    p->sin6_port = htons(a.nPort);
    std::memcpy(&p->sin6_addr, a.bytes.data(), 16);
    p->sin6_scope_id = a.nScope;
    return sizeof *p;
}

// An IPv4-mapped IPv6 address comes back as the IPv4 address it stands for.
bool FromSockaddr(const sockaddr* pAddr, Address* pOut) {
    Address a;
    if (pAddr->sa_family == AF_INET) {
        const auto* p = reinterpret_cast<const sockaddr_in*>(pAddr);
        a.family = Family::kIpv4;
        std::memcpy(a.bytes.data(), &p->sin_addr, 4);
        a.nPort = ntohs(p->sin_port);
    } else if (pAddr->sa_family == AF_INET6) {
        const auto* p = reinterpret_cast<const sockaddr_in6*>(pAddr);
        a.nPort = ntohs(p->sin6_port);
        if (std::memcmp(&p->sin6_addr, kMappedPrefix, sizeof kMappedPrefix) == 0) {
            a.family = Family::kIpv4;
            std::memcpy(a.bytes.data(), reinterpret_cast<const std::uint8_t*>(&p->sin6_addr) + 12,
                        4);
        } else {
            a.family = Family::kIpv6;
            std::memcpy(a.bytes.data(), &p->sin6_addr, 16);
            a.nScope = p->sin6_scope_id;
        }
    } else {
        return false;
    }
    *pOut = a;
    return true;
}

int NativeFamily(Family family) {
    return family == Family::kIpv6 ? AF_INET6 : AF_INET;
}

Socket Wrap(SOCKET s) {
    if (s == INVALID_SOCKET) {
        return kInvalidSocket;
    }
    // Not inherited by a child process, as the other backend's sockets are not.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return Socket{static_cast<std::intptr_t>(s)};
}

DWORD MillisecondsUp(std::chrono::nanoseconds left) {
    if (left.count() <= 0) {
        return 0;
    }
    const long long nMs = (left.count() + 999999) / 1000000;
    return nMs >= static_cast<long long>(INFINITE) ? INFINITE - 1 : static_cast<DWORD>(nMs);
}

int Part(std::size_t nCount) {
    return nCount > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(nCount);
}

}  // namespace

// ---- addresses ------------------------------------------------------------------------------

bool ParseAddress(std::string_view text, std::uint16_t nPort, Address* pOut) {
    if (text.empty() || text.size() > 63) {
        return false;
    }
    std::string strHost(text);
    std::string strScope;
    const bool bScoped = strHost.find('%') != std::string::npos;
    if (bScoped) {
        const auto nPercent = strHost.find('%');
        strScope = strHost.substr(nPercent + 1);
        strHost.resize(nPercent);
    }
    Address a;
    a.nPort = nPort;
    if (!bScoped && ::inet_pton(AF_INET, strHost.c_str(), a.bytes.data()) == 1) {
        a.family = Family::kIpv4;
        *pOut = a;
        return true;
    }
    if (::inet_pton(AF_INET6, strHost.c_str(), a.bytes.data()) != 1) {
        return false;
    }
    if (!bScoped && std::memcmp(a.bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0) {
        std::memmove(a.bytes.data(), a.bytes.data() + 12, 4);
        std::fill(a.bytes.begin() + 4, a.bytes.end(), std::uint8_t{0});
        a.family = Family::kIpv4;
        *pOut = a;
        return true;
    }
    a.family = Family::kIpv6;
    if (bScoped) {
        // Windows names an interface by its number only.
        if (strScope.empty() || strScope.size() > 9 ||
            !std::all_of(strScope.begin(), strScope.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            return false;
        }
        a.nScope = static_cast<std::uint32_t>(std::stoul(strScope));
    }
    *pOut = a;
    return true;
}

std::string AddressText(const Address& address) {
    char sz[INET6_ADDRSTRLEN] = {};
    if (address.family == Family::kIpv4 ||
        (address.family == Family::kIpv6 &&
         std::memcmp(address.bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0)) {
        in_addr v4;
        std::memcpy(&v4, address.bytes.data() + (address.family == Family::kIpv4 ? 0 : 12), 4);
        return ::inet_ntop(AF_INET, &v4, sz, sizeof sz) != nullptr ? std::string(sz)
                                                                   : std::string();
    }
    in6_addr v6;
    std::memcpy(&v6, address.bytes.data(), 16);
    if (address.family != Family::kIpv6 || ::inet_ntop(AF_INET6, &v6, sz, sizeof sz) == nullptr) {
        return std::string();
    }
    std::string text(sz);
    if (address.nScope != 0) {
        text += '%' + std::to_string(address.nScope);
    }
    return text;
}

// ---- sockets of either family ---------------------------------------------------------------

Socket StreamSocket(Family family) {
    return Wrap(::socket(NativeFamily(family), SOCK_STREAM, IPPROTO_TCP));
}

Socket DatagramSocket(Family family) {
    const Socket s = Wrap(::socket(NativeFamily(family), SOCK_DGRAM, IPPROTO_UDP));
    if (s != kInvalidSocket) {
        // Reads and sends that never wait, as the other backend's flags make them.
        u_long nOn = 1;
        ::ioctlsocket(Native(s), FIONBIO, &nOn);
        // Otherwise a port unreachable answer to an earlier send fails the next receive, and
        // one peer that went away would end the link for every other.
        BOOL bReport = FALSE;
        DWORD nReturned = 0;
        ::WSAIoctl(Native(s), SIO_UDP_CONNRESET, &bReport, sizeof bReport, nullptr, 0, &nReturned,
                   nullptr, nullptr);
    }
    return s;
}

int SetDualStack(Socket s) {
    DWORD nOff = 0;
    return ::setsockopt(Native(s), IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&nOff),
                        sizeof nOff) == 0
               ? 0
               : -1;
}

int Bind(Socket s, const Address& local) {
    // As BindAny: exclusive use, so that no other socket shares the port.
    BOOL bOn = TRUE;
    ::setsockopt(Native(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&bOn),
                 sizeof bOn);
    sockaddr_storage storage;
    const int nLen = ToSockaddr(local, &storage);
    return ::bind(Native(s), reinterpret_cast<const sockaddr*>(&storage), nLen) == 0 ? 0 : -1;
}

Socket AcceptFrom(Socket s, Address* pPeer) {
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof storage);
    int nLen = sizeof storage;
    const SOCKET c = ::accept(Native(s), reinterpret_cast<sockaddr*>(&storage), &nLen);
    if (c == INVALID_SOCKET) {
        return kInvalidSocket;
    }
    // As Accept: the inherited event selection would signal the accept thread's event.
    ::WSAEventSelect(c, nullptr, 0);
    if (!FromSockaddr(reinterpret_cast<const sockaddr*>(&storage), pPeer)) {
        *pPeer = Address{};
    }
    return Wrap(c);
}

int LocalAddress(Socket s, Address* pLocal) {
    sockaddr_storage storage;
    int nLen = sizeof storage;
    if (::getsockname(Native(s), reinterpret_cast<sockaddr*>(&storage), &nLen) != 0) {
        return -1;
    }
    return FromSockaddr(reinterpret_cast<const sockaddr*>(&storage), pLocal) ? 0 : -1;
}

int RemoteAddress(Socket s, Address* pRemote) {
    sockaddr_storage storage;
    int nLen = sizeof storage;
    if (::getpeername(Native(s), reinterpret_cast<sockaddr*>(&storage), &nLen) != 0) {
        return -1;
    }
    return FromSockaddr(reinterpret_cast<const sockaddr*>(&storage), pRemote) ? 0 : -1;
}

int ConnectWithin(Socket s, const Address& to, const CAutoEvent& wake,
                  std::chrono::milliseconds timeout) {
    SetNonBlocking(s);
    sockaddr_storage storage;
    const int nLen = ToSockaddr(to, &storage);
    if (::connect(Native(s), reinterpret_cast<const sockaddr*>(&storage), nLen) == 0) {
        return 0;
    }
    if (::WSAGetLastError() != WSAEWOULDBLOCK) {
        return -1;
    }
    const WSAEVENT hConnect = ::WSACreateEvent();
    if (hConnect == WSA_INVALID_EVENT) {
        return -1;
    }
    int nResult = -1;
    int nError = 0;
    if (::WSAEventSelect(Native(s), hConnect, FD_CONNECT) != 0) {
        nError = ::WSAGetLastError();
    } else {
        WSAEVENT events[2] = {hConnect, Native(wake.Handle())};
        const DWORD nEvents = wake.Handle() != kNoEvent ? 2 : 1;
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const DWORD nWhich = ::WSAWaitForMultipleEvents(
                nEvents, events, FALSE, MillisecondsUp(until - std::chrono::steady_clock::now()),
                FALSE);
            if (nWhich == WSA_WAIT_FAILED) {
                nError = ::WSAGetLastError();
                break;
            }
            if (nWhich == WSA_WAIT_EVENT_0 + 1) {
                // The wait consumed the auto-reset signal; the caller's own test must see it.
                ::SetEvent(events[1]);
                nResult = -2;
                break;
            }
            if (nWhich == WSA_WAIT_TIMEOUT) {
                if (std::chrono::steady_clock::now() < until) {
                    continue;
                }
                nError = WSAETIMEDOUT;
                break;
            }
            WSANETWORKEVENTS happened;
            if (::WSAEnumNetworkEvents(Native(s), hConnect, &happened) != 0) {
                nError = ::WSAGetLastError();
                break;
            }
            if ((happened.lNetworkEvents & FD_CONNECT) != 0) {
                nError = happened.iErrorCode[FD_CONNECT_BIT];
                nResult = nError == 0 ? 0 : -1;
                break;
            }
        }
        ::WSAEventSelect(Native(s), nullptr, 0);
    }
    ::WSACloseEvent(hConnect);
    // Cancelling the selection leaves the socket non-blocking, as the receive thread wants it.
    SetNonBlocking(s);
    ::WSASetLastError(nError);
    return nResult;
}

int ErrorTimedOut() {
    return WSAETIMEDOUT;
}

bool IsWouldBlock(int nError) {
    return nError == WSAEWOULDBLOCK;
}

int ErrorMessageTooLarge() {
    return WSAEMSGSIZE;
}

// ---- datagrams ------------------------------------------------------------------------------

int SetBroadcast(Socket s, bool bOn) {
    BOOL b = bOn ? TRUE : FALSE;
    return ::setsockopt(Native(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&b),
                        sizeof b) == 0
               ? 0
               : -1;
}

// Winsock does not tell a socket's drops.
bool CountDrops(Socket) {
    return false;
}

long ReceiveFrom(Socket s, char* pBuffer, std::size_t nCapacity, Address* pFrom, bool* pTruncated,
                 std::uint64_t*) {
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof storage);
    int nLen = sizeof storage;
    const int n = ::recvfrom(Native(s), pBuffer, Part(nCapacity), 0,
                             reinterpret_cast<sockaddr*>(&storage), &nLen);
    bool bTruncated = false;
    long nResult = n;
    if (n == SOCKET_ERROR) {
        const int nError = ::WSAGetLastError();
        if (nError == WSAEWOULDBLOCK) {
            return -2;
        }
        // A longer datagram fills the buffer and fails with this; the rest of it is lost.
        if (nError != WSAEMSGSIZE) {
            return -1;
        }
        bTruncated = true;
        nResult = Part(nCapacity);
    }
    *pTruncated = bTruncated;
    if (!FromSockaddr(reinterpret_cast<const sockaddr*>(&storage), pFrom)) {
        *pFrom = Address{};
    }
    return nResult;
}

long SendTo(Socket s, const Address& to, const char* pData, std::size_t nCount) {
    sockaddr_storage storage;
    const int nLen = ToSockaddr(to, &storage);
    const int n = ::sendto(Native(s), pData, Part(nCount), 0,
                           reinterpret_cast<const sockaddr*>(&storage), nLen);
    if (n != SOCKET_ERROR) {
        return n;
    }
    const int nError = ::WSAGetLastError();
    return nError == WSAEWOULDBLOCK || nError == WSAENOBUFS ? 0 : -1;
}

// ---- name resolution ------------------------------------------------------------------------

Resolution Resolve(const std::string& strHost, std::uint16_t nPort, bool bStream) {
    Resolution result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = bStream ? SOCK_STREAM : SOCK_DGRAM;
    addrinfo* pList = nullptr;
    // Winsock's resolver gives Winsock codes, which ErrorText names.
    const int nError = ::getaddrinfo(strHost.c_str(), nullptr, &hints, &pList);
    if (nError != 0) {
        result.nError = nError;
        result.strReason = ErrorText(nError);
        return result;
    }
    for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
        Address a;
        if (p->ai_addr != nullptr && FromSockaddr(p->ai_addr, &a)) {
            a.nPort = nPort;
            result.addresses.push_back(a);
        }
    }
    ::freeaddrinfo(pList);
    OrderResolved(&result.addresses);
    if (result.addresses.empty()) {
        result.nError = WSAHOST_NOT_FOUND;
        result.strReason = ErrorText(WSAHOST_NOT_FOUND);
    }
    return result;
}

}  // namespace netplat
