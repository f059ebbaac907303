// tcplistener.cpp - the listener, its accept thread and the client registry.
#include "tcplistener.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <utility>
#include <vector>

#include "tcpcustom.h"

std::list<CTcpCustom*> g_listClients;

namespace {

std::mutex g_mtxRegistry;

constexpr std::chrono::milliseconds kStopBound{1000};
constexpr std::chrono::microseconds kAcceptSlice{std::chrono::seconds(1) +
                                                 std::chrono::microseconds(1)};
// Out of descriptors the listening socket stays readable: without a pause the accept thread
// would spin until clients leave.
constexpr std::chrono::milliseconds kNoDescriptorPause{100};

}  // namespace

std::mutex& CTcpListener::RegistryLock() {
    return g_mtxRegistry;
}

bool CTcpListener::TakeOutLocked(std::list<CTcpCustom*>::iterator it) {
    CTcpCustom* pClient = *it;
    g_listClients.erase(it);
    pClient->m_bTakenOut = true;
    return pClient->m_nUses == 0;
}

// ---- construction ---------------------------------------------------------------------------

// Spelled so on purpose: it is the event's established name.
CTcpListener::CTcpListener() : m_hStopEvent("ENENT_SERVER_THREAD_QUIT") {}

CTcpListener::~CTcpListener() {
    // A listener destroyed while it runs would leave its accept thread and its clients'
    // receive threads reporting through freed memory.
    if (!m_hAcceptThread.IsEmpty() || m_sockListen != netplat::kInvalidSocket) {
        Close(1, std::wstring());
    }
    netplat::CloseSpareDescriptor(m_spare);
    netplat::CThread::ReapRetired();
}

// ---- commands -------------------------------------------------------------------------------

int CTcpListener::Open() {
    m_idOwner = std::this_thread::get_id();
    m_nOpenError = 0;
    if (netplat::StartUp() != 0) {
        m_nOpenError = netplat::LastError();
        return -1;
    }
    const auto nPort = static_cast<std::uint16_t>(m_nPort & 0xFFFF);
    // One dual-stack socket takes IPv4 and IPv6 clients; a system without IPv6 (or without
    // the dual stack) gets the IPv4 socket it always had.
    bool bBound = false;
    m_sockListen = netplat::StreamSocket(netplat::Family::kIpv6);
    if (m_sockListen != netplat::kInvalidSocket) {
        if (netplat::SetDualStack(m_sockListen) == 0) {
            bBound = netplat::Bind(m_sockListen,
                                   netplat::AnyAddress(netplat::Family::kIpv6, nPort)) == 0;
        } else {
            netplat::CloseSocket(m_sockListen);
            m_sockListen = netplat::kInvalidSocket;
        }
    }
    if (m_sockListen == netplat::kInvalidSocket) {
        m_sockListen = netplat::TcpSocket();
        if (m_sockListen == netplat::kInvalidSocket) {
            m_nOpenError = netplat::LastError();
            return 0;
        }
        bBound = netplat::BindAny(m_sockListen, nPort) == 0;
    }
    if (!bBound || netplat::Listen(m_sockListen, 1) != 0) {
        // Before the close, which may set its own.
        m_nOpenError = netplat::LastError();
        netplat::CloseSocket(m_sockListen);
        m_sockListen = netplat::kInvalidSocket;
        return -3;
    }
    netplat::SetNonBlocking(m_sockListen);
    // Read now: once the accept thread runs, only it touches the socket.
    m_nBoundPort = std::max(netplat::BoundPort(m_sockListen), 0);
    m_spare = netplat::OpenSpareDescriptor();
    m_hStopEvent.Reset();
    m_bListenLost = false;
    if (!m_hAcceptThread.Start([this] { AcceptThreadProc(this); })) {
        m_nOpenError = netplat::LastError();
        netplat::CloseSocket(m_sockListen);
        m_sockListen = netplat::kInvalidSocket;
        m_nBoundPort = 0;
        netplat::CloseSpareDescriptor(m_spare);
        m_spare = netplat::kNoSpare;
        return -1;
    }
    return 1;
}

int CTcpListener::Close(int nMode, std::wstring strAddress) {
    AssertOwnerThread();
    return nMode == 1 ? CloseAll() : CloseClient(strAddress);
}

int CTcpListener::CloseClient(const std::wstring& strAddress) {
    CTcpCustom* pClient = nullptr;
    bool bDestroy = false;
    {
        std::lock_guard<std::mutex> lock(g_mtxRegistry);
        for (auto it = g_listClients.begin(); it != g_listClients.end(); ++it) {
            if ((*it)->m_strAddress == strAddress) {
                pClient = *it;
                bDestroy = TakeOutLocked(it);
                break;
            }
        }
    }
    if (pClient == nullptr) {
        return 0;
    }
    CloseTaken(pClient, bDestroy);
    return 1;
}

int CTcpListener::CloseConnection(CTcpCustom* pClient, std::uint64_t nSerial) {
    AssertOwnerThread();
    if (pClient == nullptr) {
        return 0;
    }
    bool bDestroy = false;
    {
        std::lock_guard<std::mutex> lock(g_mtxRegistry);
        // Compare the pointer before touching the object: an unregistered one may be gone.
        auto it = std::find_if(g_listClients.begin(), g_listClients.end(), [&](CTcpCustom* p) {
            return p == pClient && p->m_nSerial == nSerial;
        });
        if (it == g_listClients.end()) {
            return 0;
        }
        bDestroy = TakeOutLocked(it);
    }
    CloseTaken(pClient, bDestroy);
    return 1;
}

void CTcpListener::CloseTaken(CTcpCustom* pClient, bool bDestroy) {
    if (pClient->Close() == 0) {
        LINTARA_TRACE_TEXT("关闭客户端socket错误");
    }
    if (bDestroy) {
        delete pClient;
    }
}

int CTcpListener::CloseAll() {
    m_hStopEvent.Set();
    if (!m_hAcceptThread.IsEmpty()) {
        if (!m_hAcceptThread.WaitFor(kStopBound)) {
            // Never killed: it is bound to wake, and a killed thread could leave a lock held.
            LINTARA_TRACE_TEXT("强制终止服务器端线程\n");
        }
        m_hAcceptThread.Join();
    }
    // A failed wait made the accept thread close the listening socket already; that counts
    // as closed, or the clients could never be closed nor the server restarted.
    if (!m_bListenLost && netplat::CloseSocket(m_sockListen) != 0) {
        return -1;
    }
    m_sockListen = netplat::kInvalidSocket;
    m_bListenLost = false;
    m_nBoundPort = 0;
    netplat::CloseSpareDescriptor(m_spare);
    m_spare = netplat::kNoSpare;

    std::vector<std::pair<CTcpCustom*, bool>> vecTaken;
    {
        std::lock_guard<std::mutex> lock(g_mtxRegistry);
        vecTaken.reserve(g_listClients.size());
        while (!g_listClients.empty()) {
            CTcpCustom* pClient = g_listClients.front();
            vecTaken.emplace_back(pClient, TakeOutLocked(g_listClients.begin()));
        }
    }
    // Every receive thread is woken first, so they all end together instead of one by one.
    for (auto& taken : vecTaken) {
        if (taken.first->m_hExitEvent) {
            taken.first->m_hExitEvent->Set();
        }
    }
    for (auto& [pClient, bDestroy] : vecTaken) {
        if (pClient->Close() == 0) {
            LINTARA_TRACE_TEXT("关闭客户端socket错误");
        }
        if (bDestroy) {
            delete pClient;
        }
    }
    // Connections that ended by themselves retired their threads; once these are joined no
    // thread of a closed connection runs any more.
    netplat::CThread::ReapRetired();
    netplat::CleanUp();
    return 1;
}

template <class SendFn>
bool CTcpListener::UseRegistered(CTcpCustom* pClient, std::uint64_t nSerial, SendFn send) {
    {
        std::lock_guard<std::mutex> lock(g_mtxRegistry);
        // Compare the pointer before touching the object: an unregistered one may be gone.
        auto it = std::find_if(g_listClients.begin(), g_listClients.end(), [&](CTcpCustom* p) {
            return p == pClient && p->m_nSerial == nSerial;
        });
        if (it == g_listClients.end()) {
            return false;
        }
        ++pClient->m_nUses;
    }

    const bool bFailed = !send(pClient);

    bool bDestroy = false;
    {
        std::lock_guard<std::mutex> lock(g_mtxRegistry);
        --pClient->m_nUses;
        if (pClient->m_bTakenOut) {
            // Its receive thread removed it meanwhile and left the destruction to us.
            bDestroy = pClient->m_nUses == 0;
        } else if (bFailed) {
            // Removed in this same hold of the lock: once released, the address could name
            // a connection accepted later.
            auto it = std::find(g_listClients.begin(), g_listClients.end(), pClient);
            bDestroy = TakeOutLocked(it);
        }
    }
    if (bDestroy) {
        delete pClient;
        LINTARA_TRACE_TEXT("移出了一个客户端对象\n");
    }
    return true;
}

int CTcpListener::SendToClient(CTcpCustom* pClient, std::uint64_t nSerial, const char* pData,
                               int nLength) {
    AssertOwnerThread();
    if (pClient == nullptr || nLength < 0 || (pData == nullptr && nLength > 0)) {
        return 0;
    }
    int nResult = 0;
    UseRegistered(pClient, nSerial, [&](CTcpCustom* p) {
        nResult = p->Send(pData, static_cast<std::uint32_t>(nLength));
        return nResult == 1;
    });
    return nResult == 1 ? 1 : 0;
}

long CTcpListener::SendAvailableToClient(CTcpCustom* pClient, std::uint64_t nSerial,
                                         const char* pData, std::size_t nCount) {
    AssertOwnerThread();
    if (pClient == nullptr || (pData == nullptr && nCount > 0)) {
        return -1;
    }
    long nTaken = -1;
    UseRegistered(pClient, nSerial, [&](CTcpCustom* p) {
        nTaken = p->SendAvailable(pData, nCount);
        return nTaken >= 0;
    });
    return nTaken;
}

void CTcpListener::RemoveClient(CTcpCustom* pClient) {
    bool bDestroy = false;
    {
        std::lock_guard<std::mutex> lock(g_mtxRegistry);
        auto it = std::find(g_listClients.begin(), g_listClients.end(), pClient);
        if (it == g_listClients.end()) {
            return;
        }
        // Its own receive thread: the handle is retired in the same hold of the lock, so a
        // Close mode 1 that no longer finds the client still joins the thread.
        if (pClient->m_hThread.IsCurrent()) {
            netplat::CThread::Retire(std::move(pClient->m_hThread));
        }
        bDestroy = TakeOutLocked(it);
    }
    if (bDestroy) {
        delete pClient;
        LINTARA_TRACE_TEXT("移出了一个客户端对象\n");
    }
}

void CTcpListener::AssertOwnerThread() const {
    assert(m_idOwner == std::thread::id() || m_idOwner == std::this_thread::get_id());
}

// ---- accept thread --------------------------------------------------------------------------

void CTcpListener::RefusePending() {
    netplat::CloseSpareDescriptor(m_spare);
    netplat::Address peer;
    const netplat::Socket s = netplat::AcceptFrom(m_sockListen, &peer);
    if (s != netplat::kInvalidSocket) {
        netplat::CloseSocket(s);
    }
    m_spare = netplat::OpenSpareDescriptor();
    LINTARA_TRACE_TEXT("描述符已用尽，关闭了一个新连接\n");
}

void CTcpListener::AcceptThreadProc(CTcpListener* pServer) {
    for (;;) {
        netplat::CThread::ReapRetired();
        if (pServer->m_hStopEvent.TryWait()) {
            break;
        }
        int nWait =
            netplat::WaitReadable(pServer->m_sockListen, pServer->m_hStopEvent, kAcceptSlice);
        if (nWait < 0) {
            int nError = netplat::LastError();
            pServer->Notify(pServer->m_pfnOnServerError, pServer, nError);
            netplat::CloseSocket(pServer->m_sockListen);
            pServer->m_sockListen = netplat::kInvalidSocket;
            pServer->m_bListenLost = true;
            break;
        }
        if (nWait == 0) {
            continue;
        }
        CTcpCustom* pClient = new CTcpCustom;
        netplat::Address peer;
        pClient->m_socket = netplat::AcceptFrom(pServer->m_sockListen, &peer);
        if (pClient->m_socket == netplat::kInvalidSocket) {
            const int nError = netplat::LastError();
            delete pClient;
            if (netplat::IsOutOfDescriptors(nError)) {
                pServer->RefusePending();
                pServer->m_hStopEvent.WaitSignalled(kNoDescriptorPause);
            }
            continue;
        }
        // ASCII only: digits, dots, colons, hex letters and a numeric scope.
        const std::string strText = netplat::AddressText(peer);
        pClient->m_strAddress.assign(strText.begin(), strText.end());
        pClient->m_nPort = peer.nPort;
        pServer->Notify(pServer->m_pfnOnConnect, pClient);
        {
            // Started and registered in one hold of the lock: a connection that ends at once
            // must find itself registered when it removes itself.
            std::lock_guard<std::mutex> lock(g_mtxRegistry);
            pClient->Open(pServer);
            g_listClients.push_back(pClient);
        }
    }
    LINTARA_TRACE_TEXT("服务器端线程退出\n");
}
