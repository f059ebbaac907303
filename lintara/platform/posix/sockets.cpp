// netplat.cpp - POSIX sockets, eventfd events and std::thread behind the server's platform calls.
#include "netplat.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace netplat {

// ---- socket library -------------------------------------------------------------------------

int StartUp() {
    return 0;
}

void CleanUp() {}

int LastError() {
    return errno;
}

// ---- sockets --------------------------------------------------------------------------------

Socket TcpSocket() {
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

int BindAny(Socket s, std::uint16_t nPort) {
    // The connections a Close ended linger in TIME_WAIT on this port for a minute; without
    // this the next Open would fail. A port that another listener holds is still refused.
    int nOn = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);

    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(nPort);
    return ::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : -1;
}

int Listen(Socket s, int nBacklog) {
    return ::listen(s, nBacklog) == 0 ? 0 : -1;
}

void SetNonBlocking(Socket s) {
    int nFlags = ::fcntl(s, F_GETFL);
    if (nFlags != -1) {
        ::fcntl(s, F_SETFL, nFlags | O_NONBLOCK);
    }
}

Socket Accept(Socket s, PeerAddress* pPeer) {
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof addr);
    socklen_t nLen = sizeof addr;
    Socket c = ::accept4(s, reinterpret_cast<sockaddr*>(&addr), &nLen, SOCK_CLOEXEC);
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
    return ::close(s) == 0 ? 0 : -1;
}

int Receive(Socket s, char* pBuffer, int nCapacity) {
    ssize_t n = ::recv(s, pBuffer, static_cast<std::size_t>(nCapacity), 0);
    return n < 0 ? -1 : static_cast<int>(n);
}

int Send(Socket s, const char* pData, std::size_t nCount) {
    if (s == kInvalidSocket) {
        errno = EBADF;
        return -1;
    }
    // A peer that has gone must give an error here, not SIGPIPE.
    ssize_t n = ::send(s, pData, nCount, MSG_NOSIGNAL);
    return n < 0 ? -1 : static_cast<int>(n);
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

namespace {

std::atomic<int> g_nInjected{0};
std::mutex g_mtxInjected;
std::vector<std::pair<Socket, int>> g_vecInjected;

bool TakeInjectedFailure(Socket s) {
    if (g_nInjected.load(std::memory_order_acquire) == 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_mtxInjected);
    for (auto it = g_vecInjected.begin(); it != g_vecInjected.end(); ++it) {
        if (it->first == s) {
            errno = it->second;
            g_vecInjected.erase(it);
            g_nInjected.fetch_sub(1, std::memory_order_release);
            return true;
        }
    }
    return false;
}

}  // namespace

void InjectWaitFailure(Socket s, int nError) {
    std::lock_guard<std::mutex> lock(g_mtxInjected);
    g_vecInjected.emplace_back(s, nError);
    g_nInjected.fetch_add(1, std::memory_order_release);
}

int WaitReadable(Socket s, const CAutoEvent& wake, std::chrono::microseconds timeout) {
    pollfd fds[2];
    fds[0] = {s, POLLIN, 0};
    fds[1] = {wake.Handle(), POLLIN, 0};  // a negative descriptor is skipped by poll
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout - seconds);
    timespec ts;
    ts.tv_sec = static_cast<time_t>(seconds.count());
    ts.tv_nsec = static_cast<long>(nanos.count());

    int n = ::ppoll(fds, 2, &ts, nullptr);
    if (n >= 0 && TakeInjectedFailure(s)) {
        return -1;
    }
    if (n < 0) {
        // A signal is no failure of the wait; the caller simply waits again.
        return errno == EINTR ? 0 : -1;
    }
    if (fds[0].revents & POLLNVAL) {
        errno = EBADF;
        return -1;
    }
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
    return nError == EMFILE || nError == ENFILE;
}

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

int OpenSpareDescriptor() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void CloseSpareDescriptor(int fd) {
    if (fd != -1) {
        ::close(fd);
    }
}

void ReturnFreeMemory() {
    ::malloc_trim(0);
}

// ---- events ---------------------------------------------------------------------------------

CAutoEvent::CAutoEvent(std::string strName)
    : m_strName(std::move(strName)), m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

CAutoEvent::~CAutoEvent() {
    if (m_fd != -1) {
        ::close(m_fd);
    }
}

void CAutoEvent::Set() {
    std::uint64_t nOne = 1;
    if (m_fd != -1) {
        // Fails only when the counter is saturated, which still leaves the event signalled.
        [[maybe_unused]] ssize_t n = ::write(m_fd, &nOne, sizeof nOne);
    } else {
        m_bSignalled.store(true);
    }
}

void CAutoEvent::Reset() {
    TryWait();
}

bool CAutoEvent::TryWait() {
    if (m_fd == -1) {
        return m_bSignalled.exchange(false);
    }
    std::uint64_t nCount = 0;
    return ::read(m_fd, &nCount, sizeof nCount) == sizeof nCount && nCount != 0;
}

bool CAutoEvent::WaitSignalled(std::chrono::milliseconds timeout) const {
    if (m_fd == -1) {
        if (!m_bSignalled.load()) {
            std::this_thread::sleep_for(timeout);
        }
        return m_bSignalled.load();
    }
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0 && (p.revents & POLLIN) != 0;
}

// ---- threads --------------------------------------------------------------------------------

struct CThread::Ending {
    std::mutex mtx;
    std::condition_variable cv;
    bool bEnded = false;
};

namespace {

// Threads that dropped their own handle. Joined by ReapRetired, and at the latest when the
// process ends, so no handle is ever destroyed while its thread can still run.
class CRetiredThreads {
public:
    ~CRetiredThreads() { Reap(); }

    void Add(CThread&& thread) {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_list.push_back(std::move(thread));
    }

    void Reap() {
        std::list<CThread> listEnded;
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            listEnded.swap(m_list);
        }
        for (CThread& thread : listEnded) {
            thread.Join();
        }
    }

private:
    std::mutex m_mtx;
    std::list<CThread> m_list;
};

CRetiredThreads g_retired;

}  // namespace

CThread& CThread::operator=(CThread&& other) noexcept {
    if (this != &other) {
        Join();
        m_thread = std::move(other.m_thread);
        m_pEnding = std::move(other.m_pEnding);
    }
    return *this;
}

CThread::~CThread() {
    if (m_thread.joinable() && IsCurrent()) {
        Retire(std::move(*this));
        return;
    }
    Join();
}

bool CThread::Start(std::function<void()> fnBody) {
    Join();
    auto pEnding = std::make_shared<Ending>();
    try {
        m_thread = std::thread([pEnding, fnBody = std::move(fnBody)]() {
            fnBody();
            std::lock_guard<std::mutex> lock(pEnding->mtx);
            pEnding->bEnded = true;
            pEnding->cv.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_pEnding = std::move(pEnding);
    return true;
}

bool CThread::WaitFor(std::chrono::milliseconds bound) {
    if (!m_pEnding) {
        return true;
    }
    std::unique_lock<std::mutex> lock(m_pEnding->mtx);
    return m_pEnding->cv.wait_for(lock, bound, [this] { return m_pEnding->bEnded; });
}

void CThread::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_pEnding.reset();
}

void CThread::Retire(CThread&& thread) {
    if (!thread.IsEmpty()) {
        g_retired.Add(std::move(thread));
    }
}

void CThread::ReapRetired() {
    g_retired.Reap();
}

// ---- debug trace ----------------------------------------------------------------------------

void Trace(const char* pszFile, int nLine, const char* pszText) {
    const char* pszBase = std::strrchr(pszFile, '/');
    pszBase = pszBase != nullptr ? pszBase + 1 : pszFile;
    std::fprintf(stderr, "%s(%d): %s", pszBase, nLine, pszText);
}

}  // namespace netplat
