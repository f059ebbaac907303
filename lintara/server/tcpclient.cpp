// tcpclient.cpp - the TCP client link: resolving, the bounded connect and the receive thread.
#include "tcpclient.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace {

constexpr std::chrono::microseconds kReceiveSlice{std::chrono::seconds(1)};
constexpr std::chrono::milliseconds kResolveSlice{1000};

}  // namespace

// What one Connect works on; the resolver's report reaches the link's thread through it.
struct CTcpClientLink::Attempt {
    std::string strHost;
    std::uint16_t nPort = 0;
    std::chrono::steady_clock::time_point deadline;
    std::mutex mtx;
    bool bResolved = false;
    netplat::Resolution resolution;
};

// ---- construction ---------------------------------------------------------------------------

CTcpClientLink::CTcpClientLink() : m_stop("EVENT_TCP_CLIENT_STOP") {
    netplat::StartUp();
}

CTcpClientLink::~CTcpClientLink() {
    Close();
    netplat::CleanUp();
}

// ---- commands -------------------------------------------------------------------------------

int CTcpClientLink::Connect(const std::string& strHost, std::uint16_t nPort,
                            std::chrono::milliseconds timeout) {
    Close();
    m_idOwner = std::this_thread::get_id();
    if (m_stop.Handle() == netplat::kNoEvent) {
        return -1;
    }
    m_stop.Reset();
    m_bClosing.store(false);
    m_nSendError = 0;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_local = netplat::Address{};
        m_remote = netplat::Address{};
    }
    auto pAttempt = std::make_shared<Attempt>();
    pAttempt->strHost = strHost;
    pAttempt->nPort = nPort;
    pAttempt->deadline = std::chrono::steady_clock::now() + timeout;
    m_nChunkBytes = std::clamp(m_nChunkBytes, 1, kMaxChunkBytes);
    m_state.store(State::kConnecting);
    m_pAttempt = pAttempt;
    if (!m_thread.Start([this, pAttempt] { Run(pAttempt); })) {
        m_pAttempt.reset();
        m_state.store(State::kIdle);
        return -1;
    }
    return 1;
}

void CTcpClientLink::Close() {
    AssertOwnerThread();
    // A callback that closes its own link would wait for itself.
    assert(!m_thread.IsCurrent());
    m_bClosing.store(true);
    m_stop.Set();
    m_thread.Join();
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_socket != netplat::kInvalidSocket) {
            netplat::CloseSocket(m_socket);
            m_socket = netplat::kInvalidSocket;
        }
    }
    m_pAttempt.reset();
    m_state.store(State::kIdle);
}

long CTcpClientLink::SendAvailable(const char* pData, std::size_t nCount) {
    AssertOwnerThread();
    if (pData == nullptr && nCount > 0) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_socket == netplat::kInvalidSocket || m_state.load() != State::kConnected) {
        return -1;
    }
    const long n = netplat::SendAvailable(m_socket, pData, nCount);
    if (n < 0) {
        m_nSendError = netplat::LastError();
    }
    return n;
}

netplat::Address CTcpClientLink::LocalAddress() const {
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_local;
}

netplat::Address CTcpClientLink::RemoteAddress() const {
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_remote;
}

void CTcpClientLink::AssertOwnerThread() const {
    assert(m_idOwner == std::thread::id() || m_idOwner == std::this_thread::get_id());
}

// ---- the link's thread ----------------------------------------------------------------------

void CTcpClientLink::Run(const std::shared_ptr<Attempt>& pAttempt) {
    if (!ConnectAny(*pAttempt)) {
        if (!m_bClosing.load()) {
            m_state.store(State::kEnded);
        }
        return;
    }
    m_state.store(State::kConnected);
    if (m_pfnOnConnected != nullptr) {
        m_pfnOnConnected(m_pOwner, this);
    }
    ReceiveLoop();
}

bool CTcpClientLink::ConnectAny(Attempt& attempt) {
    LinkFailure failure;
    auto Fail = [&] {
        if (!m_bClosing.load()) {
            // Ended before the owner hears of it: what it asks in the callback is the truth.
            m_state.store(State::kEnded);
            if (m_pfnOnConnectFailed != nullptr) {
                m_pfnOnConnectFailed(m_pOwner, this, failure);
            }
        }
        return false;
    };

    std::vector<netplat::Address> addresses;
    std::string strHost = attempt.strHost;
    if (strHost.size() >= 2 && strHost.front() == '[' && strHost.back() == ']') {
        strHost = strHost.substr(1, strHost.size() - 2);
    }
    netplat::Address literal;
    if (netplat::ParseAddress(strHost, attempt.nPort, &literal)) {
        addresses.push_back(literal);
    } else {
        netplat::CResolveJob job;
        const bool bStarted =
            job.Start(strHost, attempt.nPort, true, [this, &attempt](const netplat::Resolution& r) {
                std::lock_guard<std::mutex> lock(attempt.mtx);
                attempt.resolution = r;
                attempt.bResolved = true;
                // Under the lock: once the link's thread sees the result, this signal is in.
                m_stop.Set();
            });
        if (!bStarted) {
            failure.stage = LinkFailure::Stage::kResolve;
            failure.nError = netplat::LastError();
            failure.strReason = netplat::ErrorText(failure.nError);
            return Fail();
        }
        for (;;) {
            if (m_bClosing.load()) {
                return false;  // the job is abandoned as it goes out of scope
            }
            {
                std::lock_guard<std::mutex> lock(attempt.mtx);
                if (attempt.bResolved) {
                    break;
                }
            }
            if (std::chrono::steady_clock::now() >= attempt.deadline) {
                failure.stage = LinkFailure::Stage::kTimeout;
                failure.nError = netplat::ErrorTimedOut();
                failure.strReason = netplat::ErrorText(failure.nError);
                return Fail();
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                attempt.deadline - std::chrono::steady_clock::now());
            m_stop.WaitSignalled(std::clamp(left, std::chrono::milliseconds(1), kResolveSlice));
        }
        // The resolver's signal, not a Close: taken, so that the connect below can wait on the
        // same event. A Close that came meanwhile is seen in its flag and signalled again.
        m_stop.TryWait();
        if (m_bClosing.load()) {
            m_stop.Set();
            return false;
        }
        if (attempt.resolution.nError != 0) {
            failure.stage = LinkFailure::Stage::kResolve;
            failure.nError = attempt.resolution.nError;
            failure.strReason = attempt.resolution.strReason;
            return Fail();
        }
        addresses = attempt.resolution.addresses;
    }

    failure.stage = LinkFailure::Stage::kConnect;
    for (const netplat::Address& address : addresses) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            attempt.deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failure.stage = LinkFailure::Stage::kTimeout;
            failure.nError = netplat::ErrorTimedOut();
            break;
        }
        const netplat::Socket s = netplat::StreamSocket(address.family);
        if (s == netplat::kInvalidSocket) {
            failure.nError = netplat::LastError();
            continue;
        }
        const int nResult = netplat::ConnectWithin(s, address, m_stop, left);
        if (nResult == 0) {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_socket = s;
            netplat::LocalAddress(s, &m_local);
            m_remote = address;
            return true;
        }
        const int nError = netplat::LastError();
        netplat::CloseSocket(s);
        if (nResult == -2) {
            return false;
        }
        failure.nError = nError;
        if (nError == netplat::ErrorTimedOut()) {
            // The bound ran out (or the system gave up first): no address after this one.
            failure.stage = LinkFailure::Stage::kTimeout;
            break;
        }
    }
    failure.strReason = netplat::ErrorText(failure.nError);
    return Fail();
}

void CTcpClientLink::ReceiveLoop() {
    std::vector<char> buffer(static_cast<std::size_t>(m_nChunkBytes));
    int nError = 0;
    bool bFailed = false;
    // A read that filled the whole chunk most likely left more behind: the next read goes
    // without the wait, which halves the calls of a stream.
    bool bMore = false;
    for (;;) {
        if (m_bClosing.load()) {
            return;  // Close closes the socket
        }
        if (!bMore) {
            const int nWait = netplat::WaitReadable(m_socket, m_stop, kReceiveSlice);
            if (nWait < 0) {
                nError = netplat::LastError();
                bFailed = true;
                break;
            }
            if (nWait == 0) {
                continue;
            }
        }
        const int nReceived = netplat::Receive(m_socket, buffer.data(), m_nChunkBytes);
        if (nReceived < 0) {
            nError = netplat::LastError();
            if (bMore && netplat::IsWouldBlock(nError)) {
                bMore = false;
                continue;
            }
            bFailed = true;
            break;
        }
        bMore = nReceived == m_nChunkBytes;
        if (nReceived == 0) {
            break;
        }
        if (m_pfnOnReceive != nullptr) {
            m_pfnOnReceive(m_pOwner, this, buffer.data(), nReceived);
        }
    }
    {
        // Closed here, so that the peer sees the end at once and a send fails instead of
        // filling a buffer nobody reads.
        std::lock_guard<std::mutex> lock(m_mtx);
        netplat::CloseSocket(m_socket);
        m_socket = netplat::kInvalidSocket;
    }
    m_state.store(State::kEnded);
    if (bFailed && m_pfnOnError != nullptr) {
        m_pfnOnError(m_pOwner, this, nError);
    }
    if (m_pfnOnClosed != nullptr) {
        m_pfnOnClosed(m_pOwner, this);
    }
}
