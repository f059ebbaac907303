// udplink.cpp - the UDP link: its socket, the receive thread and sends.
#include "udplink.h"

#include <cassert>
#include <vector>

namespace {

constexpr std::chrono::microseconds kReceiveSlice{std::chrono::seconds(1)};
// Datagrams taken per wake before the stop flag is looked at again.
constexpr int kBurst = 64;
// Room for the largest datagram of either family and a byte to spare.
constexpr std::size_t kBufferBytes = 65536;

}  // namespace

// ---- construction ---------------------------------------------------------------------------

CUdpLink::CUdpLink() : m_stop("EVENT_UDP_STOP") {
    netplat::StartUp();
}

CUdpLink::~CUdpLink() {
    Close();
    netplat::CleanUp();
}

// ---- commands -------------------------------------------------------------------------------

int CUdpLink::Open(std::uint16_t nPort, netplat::Family family) {
    Close();
    m_idOwner = std::this_thread::get_id();
    m_nOpenError = 0;
    if (m_stop.Handle() == netplat::kNoEvent) {
        return -1;
    }
    const netplat::Socket s = netplat::DatagramSocket(family);
    if (s == netplat::kInvalidSocket) {
        m_nOpenError = netplat::LastError();
        return -3;
    }
    // Without a dual stack the socket stays IPv6 only; sends to IPv4 then fail as such.
    const bool bDual = family == netplat::Family::kIpv6 && netplat::SetDualStack(s) == 0;
    netplat::Address bound;
    if (netplat::Bind(s, netplat::AnyAddress(family, nPort)) != 0 ||
        netplat::LocalAddress(s, &bound) != 0) {
        m_nOpenError = netplat::LastError();
        netplat::CloseSocket(s);
        return -3;
    }
    m_nDropped.store(netplat::CountDrops(s) ? 0 : -1);
    m_nReceived.store(0);
    m_bDual = bDual;
    m_nBoundPort = bound.nPort;
    m_nSendError = 0;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_socket = s;
    }
    m_stop.Reset();
    m_bClosing.store(false);
    if (!m_thread.Start([this] { ReceiveLoop(); })) {
        m_nOpenError = netplat::LastError();
        Close();
        return -1;
    }
    return 1;
}

void CUdpLink::Close() {
    AssertOwnerThread();
    assert(!m_thread.IsCurrent());
    m_bClosing.store(true);
    m_stop.Set();
    m_thread.Join();
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_socket != netplat::kInvalidSocket) {
        netplat::CloseSocket(m_socket);
        m_socket = netplat::kInvalidSocket;
    }
    m_nBoundPort = 0;
}

int CUdpLink::SetBroadcast(bool bOn) {
    AssertOwnerThread();
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_socket == netplat::kInvalidSocket) {
        m_nSendError = 0;
        return -1;
    }
    if (netplat::SetBroadcast(m_socket, bOn) != 0) {
        m_nSendError = netplat::LastError();
        return -1;
    }
    return 0;
}

long CUdpLink::SendTo(const netplat::Address& to, const char* pData, std::size_t nCount) {
    AssertOwnerThread();
    if ((pData == nullptr && nCount > 0) || to.family == netplat::Family::kNone) {
        m_nSendError = 0;
        return -1;
    }
    if (nCount > netplat::MaxDatagram(to.family)) {
        m_nSendError = netplat::ErrorMessageTooLarge();
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_socket == netplat::kInvalidSocket) {
        m_nSendError = 0;
        return -1;
    }
    const long n = netplat::SendTo(m_socket, m_bDual ? netplat::AsIpv6(to) : to, pData, nCount);
    if (n < 0) {
        m_nSendError = netplat::LastError();
    }
    return n;
}

long long CUdpLink::SystemDropped() const {
    return m_nDropped.load();
}

void CUdpLink::AssertOwnerThread() const {
    assert(m_idOwner == std::thread::id() || m_idOwner == std::this_thread::get_id());
}

// ---- receive thread -------------------------------------------------------------------------

void CUdpLink::ReceiveLoop() {
    std::vector<char> buffer(kBufferBytes);
    const bool bCounting = m_nDropped.load() >= 0;
    // The owner's thread writes the socket only while this thread is not running.
    const netplat::Socket s = m_socket;
    for (;;) {
        if (m_bClosing.load()) {
            return;
        }
        const int nWait = netplat::WaitReadable(s, m_stop, kReceiveSlice);
        if (nWait < 0) {
            break;
        }
        if (nWait == 0) {
            continue;
        }
        for (int i = 0; i < kBurst && !m_bClosing.load(); ++i) {
            netplat::Address from;
            bool bTruncated = false;
            std::uint64_t nDropped = 0;
            const long n = netplat::ReceiveFrom(s, buffer.data(), buffer.size(), &from, &bTruncated,
                                                &nDropped);
            if (n == -2) {
                break;
            }
            if (n < 0) {
                const int nError = netplat::LastError();
                if (m_pfnOnError != nullptr) {
                    m_pfnOnError(m_pOwner, this, nError);
                }
                return;
            }
            if (bCounting && nDropped > 0) {
                m_nDropped.store(static_cast<long long>(nDropped));
            }
            m_nReceived.fetch_add(1);
            if (m_pfnOnReceive != nullptr) {
                m_pfnOnReceive(m_pOwner, this, from, buffer.data(), static_cast<int>(n));
            }
        }
    }
    if (m_pfnOnError != nullptr) {
        m_pfnOnError(m_pOwner, this, netplat::LastError());
    }
}
