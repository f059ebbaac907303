// tcpclient.h - a TCP client link: one outgoing connection to a device that is the server, its
// connect (name resolution and a bounded connect on the link's thread) and its receive thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lintara/platform/netplat.h"

class CTcpClientLink;

// Why a connect did not get through.
struct LinkFailure {
    enum class Stage {
        kResolve,  // the name did not resolve (nError is the resolver's code)
        kConnect,  // every address refused, was unreachable or failed (the last one's reason)
        kTimeout,  // the bound passed before any address answered
    };
    Stage stage = Stage::kConnect;
    int nError = 0;
    std::string strReason;  // the system's words, UTF-8 ("Connection refused")
};

// Callback record, in the style of the listener's: plain functions, each called with the owner
// pointer first, only when set, always on the link's own thread and never after Close returned.
// Exactly one of OnConnected and OnConnectFailed follows each Connect that returned 1 (unless
// Close came first); after OnConnected, chunks, then at most one error, then OnClosed.
using PFN_LINKCONNECTED = void (*)(void* pOwner, CTcpClientLink* pLink);
using PFN_LINKCONNECTFAILED = void (*)(void* pOwner, CTcpClientLink* pLink,
                                       const LinkFailure& failure);
// 1 to ChunkBytes() bytes, valid during the call. It may wait for room in the owner's queue,
// as the listener's receive threads do, but must end that wait once StopEvent() is signalled.
using PFN_LINKRECEIVE = void (*)(void* pOwner, CTcpClientLink* pLink, const char* pData,
                                 int nLength);
// The connection failed (a reset, for one); OnClosed follows.
using PFN_LINKERROR = void (*)(void* pOwner, CTcpClientLink* pLink, int nError);
// The connection ended: the peer closed it, or after OnError. Not called for Close.
using PFN_LINKCLOSED = void (*)(void* pOwner, CTcpClientLink* pLink);

class CTcpClientLink {
public:
    enum class State { kIdle, kConnecting, kConnected, kEnded };

    // The bytes one receive reports at most: the server dialog's chunk.
    static constexpr int kDefaultChunkBytes = 1024;
    static constexpr int kMaxChunkBytes = 65536;

    CTcpClientLink();   // Owner's thread.
    ~CTcpClientLink();  // Owner's thread. Closes, as Close does.
    CTcpClientLink(const CTcpClientLink&) = delete;
    CTcpClientLink& operator=(const CTcpClientLink&) = delete;

    // Owner's thread. Closes what the link held, then starts connecting to strHost (a name, an
    // IPv4 or an IPv6 literal, with or without brackets) on the link's thread: every address
    // it resolves to is tried in turn (IPv4 first) until one connects, all within timeout.
    // 1 under way (a callback tells how it ended); -1 no thread or no event could be had.
    int Connect(const std::string& strHost, std::uint16_t nPort, std::chrono::milliseconds timeout);

    // Owner's thread, at any time: also while connecting or while a callback runs. Stops the
    // link's thread (a resolution under way is abandoned, never waited for), closes the socket
    // and returns once no callback runs any more. Makes no callback. Idempotent.
    void Close();

    // Owner's thread. Never waits: the bytes the socket took now, 0 when its buffer is full
    // (not an error); -1 not connected, or the send failed (SendError() tells why; the link's
    // thread then reports the end through OnError/OnClosed as the socket shows it).
    long SendAvailable(const char* pData, std::size_t nCount);
    int SendError() const { return m_nSendError; }  // Owner's thread.

    // Any thread.
    State GetState() const { return m_state.load(); }
    // Any thread. The local and the remote address once OnConnected was called (kNone before).
    netplat::Address LocalAddress() const;
    netplat::Address RemoteAddress() const;
    // Any thread. The event a receive callback that waits for room must watch.
    const netplat::CAutoEvent& StopEvent() const { return m_stop; }

    // Set before Connect (owner's thread); read by the link's thread.
    void* m_pOwner = nullptr;
    int m_nChunkBytes = kDefaultChunkBytes;  // 1..kMaxChunkBytes
    PFN_LINKCONNECTED m_pfnOnConnected = nullptr;
    PFN_LINKCONNECTFAILED m_pfnOnConnectFailed = nullptr;
    PFN_LINKRECEIVE m_pfnOnReceive = nullptr;
    PFN_LINKERROR m_pfnOnError = nullptr;
    PFN_LINKCLOSED m_pfnOnClosed = nullptr;

private:
    struct Attempt;
    void Run(std::shared_ptr<Attempt> pAttempt);  // the link's thread
    bool ConnectAny(Attempt& attempt);            // the link's thread
    void ReceiveLoop();                           // the link's thread
    void AssertOwnerThread() const;

    netplat::CAutoEvent m_stop;  // Close wakes the link's thread; also the resolver's report
    netplat::CThread m_thread;
    std::shared_ptr<Attempt> m_pAttempt;
    std::atomic<State> m_state{State::kIdle};
    std::atomic<bool> m_bClosing{false};
    // Guards the socket and the addresses against the owner's send and reads; held only
    // across one non-blocking call.
    mutable std::mutex m_mtx;
    netplat::Socket m_socket = netplat::kInvalidSocket;
    netplat::Address m_local;
    netplat::Address m_remote;
    int m_nSendError = 0;
    std::thread::id m_idOwner;
};
