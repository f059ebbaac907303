// inet.cpp - POSIX addresses of either family, the bounded connect, datagram sockets and name
// resolution.
#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lintara/platform/netplat.h"
#include "lintara/platform/posix/native.h"

namespace netplat {

namespace {

// Converts between Address and the system's socket addresses, and opens, binds, connects and
// queries sockets through that conversion. ToSockaddr serves the calls that send an address out,
// FromSockaddr those that bring one in, and the latter turns IPv4-mapped addresses into plain
// IPv4, so that a peer compares equal whichever socket it came through. A stream socket goes from
// StreamSocket to ConnectWithin, or through Bind to AcceptFrom. Datagrams pass through ReceiveFrom
// and SendTo, which never wait. Failures of the system calls are left in errno for the caller.
constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// Returns the length that belongs to the family written, which bind, connect and sendto need. The
// storage is cleared first so that padding and the IPv6 flow field are zero. An IPv4 address is
// not mapped here: for a dual-stack socket the caller passes the result of AsIpv6.
socklen_t ToSockaddr(const Address& a, sockaddr_storage* pStorage) {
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
    // Built aside and copied out only on success, so a family that is neither IPv4 nor IPv6 leaves
    // *pOut untouched.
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

// Asks the system for the type, since a Socket does not carry it. A failed query counts as not a
// stream.
bool IsStream(Socket s) {
    int nType = 0;
    socklen_t nLen = sizeof nType;
    return ::getsockopt(Descriptor(s), SOL_SOCKET, SO_TYPE, &nType, &nLen) == 0 &&
           nType == SOCK_STREAM;
}

// ppoll refuses a negative time, so a deadline already past becomes 0, which polls once without
// waiting. 1500 ms becomes 1 s and 500000000 ns.
timespec ToTimespec(std::chrono::nanoseconds left) {
    if (left.count() < 0) {
        left = std::chrono::nanoseconds(0);
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    timespec ts;
    ts.tv_sec = static_cast<time_t>(seconds.count());
    ts.tv_nsec = static_cast<long>((left - seconds).count());
    return ts;
}

}  // namespace

// ---- addresses ------------------------------------------------------------------------------

bool ParseAddress(std::string_view text, std::uint16_t nPort, Address* pOut) {
    if (text.empty() || text.size() > 63) {
        return false;
    }
    std::string strHost(text);
    std::string strScope;
    // "fe80::1%2" splits into the address "fe80::1" and the scope "2"; inet_pton accepts no scope.
    if (const auto nPercent = strHost.find('%'); nPercent != std::string::npos) {
        strScope = strHost.substr(nPercent + 1);
        strHost.resize(nPercent);
    }
    Address a;
    a.nPort = nPort;
    if (strScope.empty() && text.find('%') == std::string_view::npos &&
        ::inet_pton(AF_INET, strHost.c_str(), a.bytes.data()) == 1) {
        a.family = Family::kIpv4;
        *pOut = a;
        return true;
    }
    if (::inet_pton(AF_INET6, strHost.c_str(), a.bytes.data()) != 1) {
        return false;
    }
    if (std::memcmp(a.bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0 && strScope.empty()) {
        std::memmove(a.bytes.data(), a.bytes.data() + 12, 4);
        std::fill(a.bytes.begin() + 4, a.bytes.end(), std::uint8_t{0});
        a.family = Family::kIpv4;
        *pOut = a;
        return true;
    }
    a.family = Family::kIpv6;
    if (text.find('%') != std::string_view::npos) {
        if (strScope.empty()) {
            return false;
        }
        // Digits are taken as the interface index without asking whether such an interface exists;
        // a name must belong to a present one, as if_nametoindex gives 0 for an unknown name.
        if (std::all_of(strScope.begin(), strScope.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            a.nScope = static_cast<std::uint32_t>(std::strtoul(strScope.c_str(), nullptr, 10));
        } else {
            a.nScope = ::if_nametoindex(strScope.c_str());
            if (a.nScope == 0) {
                return false;
            }
        }
    }
    *pOut = a;
    return true;
}

std::string AddressText(const Address& address) {
    char sz[INET6_ADDRSTRLEN] = {};
    if (address.family == Family::kIpv4 ||
        (address.family == Family::kIpv6 &&
         std::memcmp(address.bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0)) {
        // A mapped address keeps its IPv4 part in bytes 12 to 15.
        const std::uint8_t* p = address.bytes.data() + (address.family == Family::kIpv4 ? 0 : 12);
        return ::inet_ntop(AF_INET, p, sz, sizeof sz) != nullptr ? std::string(sz) : std::string();
    }
    if (address.family != Family::kIpv6 ||
        ::inet_ntop(AF_INET6, address.bytes.data(), sz, sizeof sz) == nullptr) {
        return std::string();
    }
    std::string text(sz);
    // The scope is written as a number even if it was parsed from an interface name, and
    // ParseAddress reads that form back.
    if (address.nScope != 0) {
        text += '%' + std::to_string(address.nScope);
    }
    return text;
}

// ---- sockets of either family ---------------------------------------------------------------

Socket StreamSocket(Family family) {
    // socket returns -1 on failure, which is kInvalidSocket. SOCK_CLOEXEC sets the flag in the
    // same call, leaving no moment in which a child process could inherit the descriptor. The
    // socket starts out blocking.
    return Socket{::socket(NativeFamily(family), SOCK_STREAM | SOCK_CLOEXEC, 0)};
}

Socket DatagramSocket(Family family) {
    return Socket{::socket(NativeFamily(family), SOCK_DGRAM | SOCK_CLOEXEC, 0)};
}

int SetDualStack(Socket s) {
    // Set explicitly because the default is a system setting. On an IPv4 socket the call fails and
    // gives -1.
    int nOff = 0;
    return ::setsockopt(Descriptor(s), IPPROTO_IPV6, IPV6_V6ONLY, &nOff, sizeof nOff) == 0 ? 0 : -1;
}

int Bind(Socket s, const Address& local) {
    // As BindAny, for a listener: the connections a Close ended linger in TIME_WAIT. A
    // datagram socket must not have it: there it would let a second socket share the port.
    if (IsStream(s)) {
        int nOn = 1;
        ::setsockopt(Descriptor(s), SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    }
    sockaddr_storage storage;
    const socklen_t nLen = ToSockaddr(local, &storage);
    return ::bind(Descriptor(s), reinterpret_cast<const sockaddr*>(&storage), nLen) == 0 ? 0 : -1;
}

Socket AcceptFrom(Socket s, Address* pPeer) {
    sockaddr_storage storage;
    // With the storage cleared, an address the system did not fill in has family 0; FromSockaddr
    // refuses it and the peer becomes an empty Address while the connection is still returned.
    std::memset(&storage, 0, sizeof storage);
    socklen_t nLen = sizeof storage;
    Socket c{::accept4(Descriptor(s), reinterpret_cast<sockaddr*>(&storage), &nLen, SOCK_CLOEXEC)};
    if (c != kInvalidSocket && !FromSockaddr(reinterpret_cast<const sockaddr*>(&storage), pPeer)) {
        *pPeer = Address{};
    }
    return c;
}

// After a bind to port 0 this tells the port the system picked. *pLocal changes only on success.
int LocalAddress(Socket s, Address* pLocal) {
    sockaddr_storage storage;
    socklen_t nLen = sizeof storage;
    if (::getsockname(Descriptor(s), reinterpret_cast<sockaddr*>(&storage), &nLen) != 0) {
        return -1;
    }
    return FromSockaddr(reinterpret_cast<const sockaddr*>(&storage), pLocal) ? 0 : -1;
}

int RemoteAddress(Socket s, Address* pRemote) {
    sockaddr_storage storage;
    socklen_t nLen = sizeof storage;
    // Fails with ENOTCONN while s has no peer.
    if (::getpeername(Descriptor(s), reinterpret_cast<sockaddr*>(&storage), &nLen) != 0) {
        return -1;
    }
    return FromSockaddr(reinterpret_cast<const sockaddr*>(&storage), pRemote) ? 0 : -1;
}

// Starts the connect without blocking, then waits for the socket or the wake event. s stays open
// whatever the result: after -1 or -2 the attempt may still be under way in the system, and
// closing s is left to the caller.
int ConnectWithin(Socket s, const Address& to, const CAutoEvent& wake,
                  std::chrono::milliseconds timeout) {
    SetNonBlocking(s);
    sockaddr_storage storage;
    const socklen_t nLen = ToSockaddr(to, &storage);
    if (::connect(Descriptor(s), reinterpret_cast<const sockaddr*>(&storage), nLen) == 0) {
        return 0;
    }
    // EINPROGRESS means that the connect goes on in the background; another code is a failure at
    // once, left in errno.
    if (errno != EINPROGRESS) {
        return -1;
    }
    // Fixed once, so that interrupted waits resume with the time left instead of the full timeout.
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pollfd fds[2];
        fds[0] = {Descriptor(s), POLLOUT, 0};
        fds[1] = {Descriptor(wake.Handle()), POLLIN, 0};
        const timespec ts = ToTimespec(until - std::chrono::steady_clock::now());
        const int n = ::ppoll(fds, 2, &ts, nullptr);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        // Tested before the socket, so a stop wins even when the connect finished in the same
        // wait. Nothing is read from the event, which leaves it signalled for its owner.
        if ((fds[1].revents & POLLIN) != 0) {
            return -2;
        }
        if (n == 0) {
            if (std::chrono::steady_clock::now() < until) {
                continue;
            }
            errno = ETIMEDOUT;
            return -1;
        }
        // Readiness alone does not mean connected: a refused connect wakes the wait too. SO_ERROR
        // holds the outcome, 0 or a code such as ECONNREFUSED, and it is put into errno because
        // getsockopt itself succeeded.
        int nError = 0;
        socklen_t nErrLen = sizeof nError;
        if (::getsockopt(Descriptor(s), SOL_SOCKET, SO_ERROR, &nError, &nErrLen) != 0) {
            return -1;
        }
        if (nError != 0) {
            errno = nError;
            return -1;
        }
        return 0;
    }
}

int ErrorTimedOut() {
    return ETIMEDOUT;
}

bool IsWouldBlock(int nError) {
    // POSIX allows the two codes to differ, so both are tested.
    return nError == EAGAIN || nError == EWOULDBLOCK;
}

int ErrorMessageTooLarge() {
    return EMSGSIZE;
}

// ---- datagrams ------------------------------------------------------------------------------

int SetBroadcast(Socket s, bool bOn) {
    int nOn = bOn ? 1 : 0;
    return ::setsockopt(Descriptor(s), SOL_SOCKET, SO_BROADCAST, &nOn, sizeof nOn) == 0 ? 0 : -1;
}

bool CountDrops(Socket s) {
    int nOn = 1;
    // The count arrives as ancillary data with received datagrams, where ReceiveFrom looks for it.
    return ::setsockopt(Descriptor(s), SOL_SOCKET, SO_RXQ_OVFL, &nOn, sizeof nOn) == 0;
}

long ReceiveFrom(Socket s, char* pBuffer, std::size_t nCapacity, Address* pFrom, bool* pTruncated,
                 std::uint64_t* pDropped) {
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof storage);
    iovec iov{pBuffer, nCapacity};
    // Room for exactly one 32-bit counter with its header, aligned because the system writes a
    // cmsghdr at its start.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))];
    msghdr msg{};
    msg.msg_name = &storage;
    msg.msg_namelen = sizeof storage;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(Descriptor(s), &msg, MSG_DONTWAIT);
    if (n < 0) {
        // On either negative result the output parameters are left as they were.
        return errno == EAGAIN || errno == EWOULDBLOCK ? -2 : -1;
    }
    *pTruncated = (msg.msg_flags & MSG_TRUNC) != 0;
    if (!FromSockaddr(reinterpret_cast<const sockaddr*>(&storage), pFrom)) {
        *pFrom = Address{};
    }
    // The system sends its count only once it is above 0, and only when CountDrops asked.
    for (cmsghdr* p = CMSG_FIRSTHDR(&msg); p != nullptr; p = CMSG_NXTHDR(&msg, p)) {
        if (p->cmsg_level == SOL_SOCKET && p->cmsg_type == SO_RXQ_OVFL &&
            p->cmsg_len >= CMSG_LEN(sizeof(std::uint32_t))) {
            std::uint32_t nCount = 0;
            // Copied bytewise, as the data behind the header need not be aligned for a direct
            // read.
            std::memcpy(&nCount, CMSG_DATA(p), sizeof nCount);
            *pDropped = nCount;
        }
    }
    // A 1500-byte datagram read into 1000 bytes gives 1000 with *pTruncated set. A result of 0 is
    // an empty datagram, not a closed peer.
    return static_cast<long>(std::min(static_cast<std::size_t>(n), nCapacity));
}

long SendTo(Socket s, const Address& to, const char* pData, std::size_t nCount) {
    sockaddr_storage storage;
    const socklen_t nLen = ToSockaddr(to, &storage);
    // MSG_DONTWAIT keeps this one call from waiting even on a blocking socket, and MSG_NOSIGNAL
    // turns a SIGPIPE into an error code.
    const ssize_t n = ::sendto(Descriptor(s), pData, nCount, MSG_DONTWAIT | MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&storage), nLen);
    if (n >= 0) {
        return static_cast<long>(n);
    }
    // A full device queue is no failure of the datagram either: it may go a moment later.
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS ? 0 : -1;
}

// ---- name resolution ------------------------------------------------------------------------

Resolution Resolve(const std::string& strHost, std::uint16_t nPort, bool bStream) {
    Resolution result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list each address once per type.
    hints.ai_socktype = bStream ? SOCK_STREAM : SOCK_DGRAM;
    addrinfo* pList = nullptr;
    const int nError = ::getaddrinfo(strHost.c_str(), nullptr, &hints, &pList);
    if (nError != 0) {
        result.nError = nError;
        // EAI_SYSTEM says only that a system call failed; the reason is in errno, so it is read
        // before another call can change it.
        result.strReason = nError == EAI_SYSTEM ? ErrorText(errno) : ::gai_strerror(nError);
        return result;
    }
    for (const addrinfo* p = pList; p != nullptr; p = p->ai_next) {
        Address a;
        if (p->ai_addr != nullptr && FromSockaddr(p->ai_addr, &a)) {
            // No service was passed to getaddrinfo, so its entries carry port 0.
            a.nPort = nPort;
            result.addresses.push_back(a);
        }
    }
    ::freeaddrinfo(pList);
    // IPv6 A, IPv4 B, IPv6 A comes out as B, A.
    OrderResolved(&result.addresses);
    // If no entry had a usable family, the result becomes a failure, so nError 0 guarantees at
    // least one address.
    if (result.addresses.empty()) {
        result.nError = EAI_NONAME;
        result.strReason = ::gai_strerror(EAI_NONAME);
    }
    return result;
}

}  // namespace netplat
