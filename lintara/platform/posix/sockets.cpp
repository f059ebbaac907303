// sockets.cpp - POSIX sockets, the readiness wait, descriptors and memory behind the server's
// platform calls.
#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "lintara/platform/netplat.h"
#include "lintara/platform/posix/native.h"

namespace netplat {

// ---- socket library -------------------------------------------------------------------------

int StartUp() {
    // POSIX sockets need no library set up, so this cannot fail and the matching CleanUp has
    // nothing to undo.
    return 0;
}

void CleanUp() {}

int LastError() {
    // errno belongs to the calling thread and a later call may overwrite it, so read it right
    // after the failure and on the same thread.
    return errno;
}

// ---- sockets --------------------------------------------------------------------------------

Socket TcpSocket() {
    // Setting close-on-exec at creation leaves no moment in which another thread's fork and exec
    // could pass the descriptor on.
    return Socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
}

int BindAny(Socket s, std::uint16_t nPort) {
    // The connections a Close ended linger in TIME_WAIT on this port for a minute; without
    // this the next Open would fail. A port that another listener holds is still refused.
    int nOn = 1;
    ::setsockopt(Descriptor(s), SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);

    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system pick a free port, which BoundPort reads back after the bind.
    addr.sin_port = htons(nPort);
    return ::bind(Descriptor(s), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0
                                                                                             : -1;
}

int Listen(Socket s, int nBacklog) {
    return ::listen(Descriptor(s), nBacklog) == 0 ? 0 : -1;
}

// F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
void SetNonBlocking(Socket s) {
    int nFlags = ::fcntl(Descriptor(s), F_GETFL);
    if (nFlags != -1) {
        ::fcntl(Descriptor(s), F_SETFL, nFlags | O_NONBLOCK);
    }
}

// The peer is filled in on success only. Its address and port stay in network byte order, which
// AddressText and HostPort expect.
Socket Accept(Socket s, PeerAddress* pPeer) {
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    socklen_t nLen = sizeof addr;
    Socket c{::accept4(Descriptor(s), reinterpret_cast<sockaddr*>(&addr), &nLen, SOCK_CLOEXEC)};
    if (c != kInvalidSocket) {
        pPeer->nAddress = addr.sin_addr.s_addr;
        pPeer->nPort = addr.sin_port;
    }
    return c;
}

int CloseSocket(Socket s) {
    if (s == kInvalidSocket) {
        errno = EBADF;
        return -1;
    }
    return ::close(Descriptor(s)) == 0 ? 0 : -1;
}

// With a capacity above zero, a result of 0 is the peer's orderly end; -1 leaves the reason in
// errno.
int Receive(Socket s, char* pBuffer, int nCapacity) {
    ssize_t n = ::recv(Descriptor(s), pBuffer, static_cast<std::size_t>(nCapacity), 0);
    return n < 0 ? -1 : static_cast<int>(n);
}

int Send(Socket s, const char* pData, std::size_t nCount) {
    if (s == kInvalidSocket) {
        errno = EBADF;
        return -1;
    }
    // A peer that has gone must give an error here, not SIGPIPE.
    ssize_t n = ::send(Descriptor(s), pData, nCount, MSG_NOSIGNAL);
    return n < 0 ? -1 : static_cast<int>(n);
}

// MSG_DONTWAIT keeps this one call from blocking whatever mode the socket is in. A full send
// buffer gives 0, and a short count means the caller still has the rest to send.
long SendAvailable(Socket s, const char* pData, std::size_t nCount) {
    if (s == kInvalidSocket) {
        errno = EBADF;
        return -1;
    }
    const ssize_t n = ::send(Descriptor(s), pData, nCount, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
        return static_cast<long>(n);
    }
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

std::wstring AddressText(const PeerAddress& peer) {
    in_addr addr;
    addr.s_addr = peer.nAddress;
    char szText[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &addr, szText, sizeof szText) == nullptr) {
        return std::wstring();
    }
    // The text is digits and dots, so widening it char by char is exact.
    return std::wstring(szText, szText + std::strlen(szText));
}

int HostPort(const PeerAddress& peer) {
    return ntohs(peer.nPort);
}

int BoundPort(Socket s) {
    Address local;
    return LocalAddress(s, &local) == 0 ? local.nPort : -1;
}

std::string ErrorText(int nError) {
    char sz[256] = {};
    // The GNU strerror_r: the text may be a static string rather than the buffer.
    return ::strerror_r(nError, sz, sizeof sz);
}

// The wake is polled but not read, so it stays signalled for its owner. A timeout, a wake and a
// signal all give 0; a ready socket gives 1 even when the wake is set too.
int PollReadable(Socket s, const CAutoEvent& wake, std::chrono::microseconds timeout) {
    pollfd fds[2];
    fds[0] = {Descriptor(s), POLLIN, 0};
    fds[1] = {Descriptor(wake.Handle()), POLLIN, 0};  // a negative descriptor is skipped by poll
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout - seconds);
    timespec ts;
    // The nanosecond part must stay below one billion: 1,500,000 microseconds become 1 second and
    // 500,000,000 nanoseconds.
    ts.tv_sec = static_cast<time_t>(seconds.count());
    ts.tv_nsec = static_cast<long>(nanos.count());

    int n = ::ppoll(fds, 2, &ts, nullptr);
    if (n < 0) {
        // A signal is no failure of the wait; the caller simply waits again.
        return errno == EINTR ? 0 : -1;
    }
    // poll reports a closed descriptor in revents and not as a failed call, so errno is set here.
    if (fds[0].revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
    // An error or a hang-up counts as readable, so that the next Receive tells how the connection
    // ended.
    if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
        return 1;
    }
    return 0;
}

void Sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

// ---- descriptors and memory -----------------------------------------------------------------

bool IsOutOfDescriptors(int nError) {
    // EMFILE is the process's own limit, ENFILE the limit of the whole system.
    return nError == EMFILE || nError == ENFILE;
}

// Returns the soft limit in force afterwards. With 1024 soft and 4096 hard that is 4096, or still
// 1024 if the raise is refused; -1 stands for both unreadable and unlimited.
long RaiseDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return -1;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long>(limit.rlim_cur);
}

// Occupies one descriptor, so that closing it later frees a slot when the process has run out.
SpareDescriptor OpenSpareDescriptor() {
    return SpareDescriptor{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
}

void CloseSpareDescriptor(SpareDescriptor spare) {
    if (spare != kNoSpare) {
        ::close(static_cast<int>(spare));
    }
}

void ReturnFreeMemory() {
    ::malloc_trim(0);
}

// The cap stops new arenas but does not merge existing ones, so it does most when set before
// threads start.
void LimitHeapArenas() {
    ::mallopt(M_ARENA_MAX, 8);
}

}  // namespace netplat
