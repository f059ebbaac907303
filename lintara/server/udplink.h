// udplink.h - a UDP link: one bound datagram socket, its receive thread and sends to any peer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "lintara/platform/netplat.h"

class CUdpLink;

// Callback record, in the style of the listener's: plain functions, each called with the owner
// pointer first, only when set, always on the link's receive thread and never after Close
// returned.
// One datagram (0 to MaxDatagram bytes, valid during the call) and where it came from. It may
// wait for room in the owner's queue, but must end that wait once StopEvent() is signalled;
// while it waits the system's buffer fills and the system drops (and counts) what follows.
using PFN_UDPRECEIVE = void (*)(void* pOwner, CUdpLink* pLink, const netplat::Address& from,
                                const char* pData, int nLength);
// The socket failed and the receive thread ended; nothing more is received.
using PFN_UDPERROR = void (*)(void* pOwner, CUdpLink* pLink, int nError);

class CUdpLink {
public:
    CUdpLink();   // Owner's thread.
    ~CUdpLink();  // Owner's thread. Closes, as Close does.
    CUdpLink(const CUdpLink&) = delete;
    CUdpLink& operator=(const CUdpLink&) = delete;

    // Owner's thread. Closes what the link held, then binds nPort (0: the system picks) on
    // every local address and starts the receive thread. kIpv6 is dual-stack where the
    // system has it (IPv4 peers too, shown as IPv4), else IPv6 only; kIpv4 is IPv4 only.
    // 1 receiving; -3 no socket or bind failed; -1 no thread or no event could be had.
    // OpenError() tells the system's code of a failure.
    int Open(std::uint16_t nPort, netplat::Family family = netplat::Family::kIpv6);
    int OpenError() const { return m_nOpenError; }  // Owner's thread.
    // Owner's thread. The port bound to (the system's pick for 0); 0 while closed.
    int BoundPort() const { return m_nBoundPort; }

    // Owner's thread, at any time, also while a callback runs. Stops the receive thread and
    // closes the socket; returns once no callback runs any more. Makes no callback.
    void Close();

    // Owner's thread. Off after Open. 0 done, -1 closed or refused (SendError()).
    int SetBroadcast(bool bOn);

    // Owner's thread. Never waits: nCount (the whole datagram went), 0 the system had no room
    // now, -1 closed or failed (SendError(): ErrorMessageTooLarge() for a datagram over what
    // the path or the family allows, refused before the system sees it where it is over the
    // family's limit; the system's code for a broadcast while broadcast is off, and so on).
    long SendTo(const netplat::Address& to, const char* pData, std::size_t nCount);
    int SendError() const { return m_nSendError; }  // Owner's thread.

    // Any thread. Datagrams reported since Open; datagrams the system dropped for lack of room
    // since Open, or -1 where the system does not tell.
    std::uint64_t Received() const { return m_nReceived.load(); }
    long long SystemDropped() const;
    // Any thread. The event a receive callback that waits for room must watch.
    const netplat::CAutoEvent& StopEvent() const { return m_stop; }

    // Set before Open (owner's thread); read by the receive thread.
    void* m_pOwner = nullptr;
    PFN_UDPRECEIVE m_pfnOnReceive = nullptr;
    PFN_UDPERROR m_pfnOnError = nullptr;

private:
    void ReceiveLoop();  // the receive thread
    void AssertOwnerThread() const;

    netplat::CAutoEvent m_stop;
    netplat::CThread m_thread;
    // Guards the socket against the owner's sends while the receive thread closes it on a
    // failure; held only across one non-blocking call.
    std::mutex m_mtx;
    netplat::Socket m_socket = netplat::kInvalidSocket;
    bool m_bDual = false;  // IPv4 peers are reached through their mapped form
    std::atomic<bool> m_bClosing{false};
    std::atomic<std::uint64_t> m_nReceived{0};
    std::atomic<long long> m_nDropped{-1};
    int m_nOpenError = 0;
    int m_nSendError = 0;
    int m_nBoundPort = 0;
    std::thread::id m_idOwner;
};
