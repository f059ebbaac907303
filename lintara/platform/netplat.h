// netplat.h - the socket, event, thread and trace services the connection server stands on.
// The seam to the operating system: the listener and the connections call these, and a backend
// folder beside posix/ implements them.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace netplat {

// A socket of the system, named by the backend's own number for it.
enum class Socket : std::intptr_t {};
inline constexpr Socket kInvalidSocket = Socket{-1};

// The system object behind an event, waited on together with a socket.
enum class EventHandle : std::intptr_t {};
inline constexpr EventHandle kNoEvent = EventHandle{-1};

// ---- socket library -------------------------------------------------------------------------

// Nothing to set up or tear down here; kept so that Open and Close keep their shape.
int StartUp();  // 0 ready
void CleanUp();

// The last-error code of the calling thread (a reset peer gives ECONNRESET).
int LastError();

// ---- sockets --------------------------------------------------------------------------------

struct PeerAddress {
    std::uint32_t nAddress = 0;  // network byte order
    std::uint16_t nPort = 0;     // network byte order
};

Socket TcpSocket();                                         // kInvalidSocket on failure
int BindAny(Socket s, std::uint16_t nPort);                 // all interfaces; 0 bound, -1 failed
int Listen(Socket s, int nBacklog);                         // 0 listening, -1 failed
void SetNonBlocking(Socket s);                              // outcome deliberately not reported
Socket Accept(Socket s, PeerAddress* pPeer);                // kInvalidSocket on failure
int CloseSocket(Socket s);                                  // 0 closed, -1 failed (also: not open)
int Receive(Socket s, char* pBuffer, int nCapacity);        // bytes, 0 peer closed, -1 failed
int Send(Socket s, const char* pData, std::size_t nCount);  // bytes taken, -1 failed
// Never waits: the bytes the socket takes now, 0 when its buffer is full (not an error), -1
// failed (LastError tells why).
long SendAvailable(Socket s, const char* pData, std::size_t nCount);
std::wstring AddressText(const PeerAddress& peer);  // dotted decimal
int HostPort(const PeerAddress& peer);              // 0..65535
int BoundPort(Socket s);  // the local port s is bound to (the system's pick for 0); -1 failed
// The system's words for an error code of LastError, UTF-8 ("Address already in use").
std::string ErrorText(int nError);

class CAutoEvent;

// ---- addresses of either family ------------------------------------------------------------

enum class Family : std::uint8_t { kNone, kIpv4, kIpv6 };

// An IPv4 or IPv6 address and a port. An IPv4 peer reached through a dual-stack socket is held
// as IPv4 (never as an IPv4-mapped IPv6 address), so that equal peers compare equal.
struct Address {
    Family family = Family::kNone;
    std::array<std::uint8_t, 16> bytes{};  // network order; IPv4 in the first 4
    std::uint16_t nPort = 0;               // host order
    std::uint32_t nScope = 0;              // IPv6 scope (interface) of a link-local address

    bool operator==(const Address&) const = default;
};

// A numeric IPv4 or IPv6 literal (an IPv6 one may carry "%scope"; brackets are not taken):
// true and *pOut set, or false for anything else, names included. Any thread.
bool ParseAddress(std::string_view text, std::uint16_t nPort, Address* pOut);
// Dotted decimal for IPv4 (also for an IPv4-mapped IPv6 address), the usual short form for
// IPv6 ("::1", "fe80::1%2"); empty for kNone. UTF-8, any thread.
std::string AddressText(const Address& address);
// "1.2.3.4:80" or "[::1]:80". Any thread.
std::string EndpointText(const Address& address);
// The IPv4-mapped IPv6 form of an IPv4 address, which a dual-stack socket sends to; any other
// address as it is. Any thread.
Address AsIpv6(const Address& address);

// A stream or datagram socket of a family, not inheritable; kInvalidSocket on failure.
Socket StreamSocket(Family family);
Socket DatagramSocket(Family family);
// An IPv6 socket that also takes IPv4 peers (IPV6_V6ONLY off): 0 done, -1 the system has no
// dual stack for it (LastError tells why). Before bind.
int SetDualStack(Socket s);
// Binds s to a local address and port (a port another socket holds is refused, as BindAny
// does): 0 bound, -1 failed.
int Bind(Socket s, const Address& local);
// The wildcard address of a family (0.0.0.0 or ::) with a port.
Address AnyAddress(Family family, std::uint16_t nPort);
// Accept that also gives IPv6 peers; kInvalidSocket on failure.
Socket AcceptFrom(Socket s, Address* pPeer);
// The local and the remote address of s: 0 known, -1 failed.
int LocalAddress(Socket s, Address* pLocal);
int RemoteAddress(Socket s, Address* pRemote);

// Connects s (a stream socket of to's family, left non-blocking) to to, waiting at most
// timeout and ending early when wake is signalled (the event is not consumed). 0 connected;
// -1 failed, LastError tells why (a time that ran out gives ErrorTimedOut()); -2 woken.
int ConnectWithin(Socket s, const Address& to, const CAutoEvent& wake,
                  std::chrono::milliseconds timeout);
// The error code of a connect whose time ran out, and of a datagram too large to send.
int ErrorTimedOut();
int ErrorMessageTooLarge();
// True for the code of a call on a non-blocking socket that found nothing to do now.
bool IsWouldBlock(int nError);

// Datagrams. The largest payload one datagram of a family can carry at all.
std::size_t MaxDatagram(Family family);
// 0 done, -1 failed.
int SetBroadcast(Socket s, bool bOn);
// Asks the system to count the datagrams it drops for lack of room on s: true when it will
// (ReceiveFrom then reports its count).
bool CountDrops(Socket s);
// Never waits: one datagram's bytes (at most nCapacity; the rest of a longer one is lost and
// *pTruncated says so), -2 nothing waiting, -1 failed. *pDropped is set to the system's count
// of datagrams dropped on s so far where CountDrops made it tell, and left alone otherwise.
long ReceiveFrom(Socket s, char* pBuffer, std::size_t nCapacity, Address* pFrom, bool* pTruncated,
                 std::uint64_t* pDropped);
// Never waits: the whole datagram sent (nCount), 0 the system had no room now, -1 failed
// (ErrorMessageTooLarge() for a datagram larger than the path allows).
long SendTo(Socket s, const Address& to, const char* pData, std::size_t nCount);

// ---- name resolution ------------------------------------------------------------------------

// What a name resolved to: the addresses (IPv4 ones first, each once), or a failure with the
// system's words for it.
struct Resolution {
    std::vector<Address> addresses;
    int nError = 0;         // 0 resolved; else the resolver's own code
    std::string strReason;  // UTF-8; empty when resolved
};

// Puts the addresses a resolver gave in the order they are tried: IPv4 ones first, each once,
// in the resolver's order otherwise. Any thread.
void OrderResolved(std::vector<Address>* pAddresses);

// Resolves a host name or a literal for a stream (bStream) or datagram socket. Waits as long
// as the system's resolver takes: call it on a worker (CResolveJob). Any thread.
Resolution Resolve(const std::string& strHost, std::uint16_t nPort, bool bStream);

// One resolution on a worker of its own, which reports once through fnDone (on that worker).
// The system's resolver cannot be stopped, so an abandoned job is left to end by itself: its
// result is dropped and nothing of the owner is touched. Never waits for the resolver.
class CResolveJob {
public:
    CResolveJob() = default;
    ~CResolveJob();  // abandons
    CResolveJob(const CResolveJob&) = delete;
    CResolveJob& operator=(const CResolveJob&) = delete;

    // Owner's thread. Abandons a job under way, then starts this one: false when no thread
    // could be had (fnDone is then never called).
    bool Start(std::string strHost, std::uint16_t nPort, bool bStream,
               std::function<void(const Resolution&)> fnDone);
    // Any thread but the worker's own. Once it returns fnDone is not running and will not be
    // called; waits only for an fnDone already running.
    void Abandon();

private:
    struct Shared;
    std::shared_ptr<Shared> m_pShared;
};

// Waits until s is readable or hung up (the next receive or accept then reports why), the
// wake event is signalled, or the timeout passes. 1 readable, 0 timed out or woken (the event
// is not consumed), -1 the wait failed (LastError tells why).
int WaitReadable(Socket s, const CAutoEvent& wake, std::chrono::microseconds timeout);

void Sleep(std::chrono::milliseconds duration);

// ---- descriptors and memory -----------------------------------------------------------------

// True for the error codes of a process or system that has no descriptor left to give.
bool IsOutOfDescriptors(int nError);

// Raises the soft limit of open descriptors to the hard limit. Each client costs two (its
// socket and its event), and a desktop's usual soft limit of 1024 caps the server at about
// 500 clients. Returns the soft limit now in force.
long RaiseDescriptorLimit();

// A descriptor held in reserve, so that a listener out of descriptors can still take a
// pending connection and close it instead of leaving it to hang.
enum class SpareDescriptor : std::intptr_t {};
inline constexpr SpareDescriptor kNoSpare = SpareDescriptor{-1};
SpareDescriptor OpenSpareDescriptor();  // kNoSpare when none could be had
void CloseSpareDescriptor(SpareDescriptor spare);

// Hands the heap's free pages back to the system, after a large structure was released.
void ReturnFreeMemory();
// Keeps the heap to a few arenas; before the first thread starts. With one arena per receive
// thread, what those threads allocated and the owner's thread freed stays resident in each of
// them, and clearing the receive list gave back too little; with two, the receive threads
// wait for each other's allocations and ingest slows.
void LimitHeapArenas();

// ---- events ---------------------------------------------------------------------------------

// An auto-reset event that a worker waits on together with its socket in one readiness wait,
// so a stop wakes it at once. The name is a label only. Without a descriptor (none was free)
// it still signals: the worker then sees it at the end of its current wait.
class CAutoEvent {
public:
    explicit CAutoEvent(std::string strName);
    ~CAutoEvent();
    CAutoEvent(const CAutoEvent&) = delete;
    CAutoEvent& operator=(const CAutoEvent&) = delete;

    void Set();      // Any thread.
    void Reset();    // Any thread.
    bool TryWait();  // Any thread. True when it was signalled; consumes the signal.
    // Any thread. Waits until the event is signalled or the timeout passes, without consuming
    // the signal: true when it is signalled. Without a descriptor it sleeps the slice out.
    bool WaitSignalled(std::chrono::milliseconds timeout) const;

    EventHandle Handle() const { return m_handle; }  // kNoEvent when none could be created
    const std::string& Name() const { return m_strName; }

private:
    std::string m_strName;
    EventHandle m_handle;
    std::atomic<bool> m_bSignalled{false};  // stands in for the descriptor when there is none
};

// ---- threads --------------------------------------------------------------------------------

// A thread handle that can be waited on with a bound. A thread is never cancelled or killed:
// whoever holds the handle joins it, or a thread that must drop its own handle retires it and
// ReapRetired joins it later.
class CThread {
public:
    CThread() = default;
    CThread(CThread&&) noexcept = default;
    CThread& operator=(CThread&& other) noexcept;
    ~CThread();  // joins a thread still held; a thread never holds its own handle here

    bool Start(std::function<void()> fnBody);       // false when the system refused a thread
    bool WaitFor(std::chrono::milliseconds bound);  // true when the body has returned
    void Join();
    bool IsEmpty() const { return !m_thread.joinable(); }
    bool IsCurrent() const { return m_thread.get_id() == std::this_thread::get_id(); }

    // Any thread. Hands a handle (normally the caller's own) to the retired list.
    static void Retire(CThread&& thread);
    // Any thread except a retired one. Joins every retired thread; each is at most a few
    // statements from its end when it retires.
    static void ReapRetired();

private:
    struct Ending;
    std::thread m_thread;
    std::shared_ptr<Ending> m_pEnding;
};

// ---- debug trace ----------------------------------------------------------------------------

// One line on standard error as "file(line): text"; text is written as it stands.
void Trace(const char* pszFile, int nLine, const char* pszText);

}  // namespace netplat

#ifdef LINTARA_TRACE
#define LINTARA_TRACE_TEXT(text) ::netplat::Trace(__FILE__, __LINE__, (text))
#else
#define LINTARA_TRACE_TEXT(text) ((void)0)
#endif
