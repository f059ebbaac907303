// netplat.h - the socket, event, thread and trace services the connection server stands on.
// The seam to the operating system: the listener and the connections call these, and a backend
// folder beside posix/ implements them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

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
