// tcpcustom.cpp - one accepted TCP connection: its receive thread, sending and closing.
#include "tcpcustom.h"

#include <atomic>
#include <chrono>
#include <cstring>

#include "census.h"
#include "tcplistener.h"

namespace {

// Runs one accepted connection: Open starts a receive thread that waits on the socket and the exit
// event and passes data, errors and disconnects to the listener's callbacks, while the owner's
// thread sends. Either side may end the connection, so sends and the close share m_mtxSocket and
// the socket is closed once. The object never deletes itself; the listener does that when its
// registry entry and uses are gone.
std::atomic<std::uint64_t> g_nNextSerial{1};

// Passing this bound only writes a trace line; Close still joins the thread afterwards.
constexpr std::chrono::milliseconds kStopBound{1000};
constexpr std::chrono::milliseconds kSendPause{1000};
constexpr std::chrono::microseconds kReceiveSlice{std::chrono::seconds(1)};

}  // namespace

// ---- construction ---------------------------------------------------------------------------

CTcpCustom::CTcpCustom() : m_nSerial(g_nNextSerial.fetch_add(1)) {
    census::ConnectionConstructed();
}

CTcpCustom::~CTcpCustom() {
    // The receive thread may be the one destroying its own connection: it cannot join
    // itself, so its handle goes to the retired list.
    if (m_hThread.IsCurrent()) {
        netplat::CThread::Retire(std::move(m_hThread));
    } else {
        m_hThread.Join();
    }
    // Released after the join, because the receive thread tests and waits on this event until it
    // ends.
    m_hExitEvent.reset();
    census::ConnectionDestroyed();
}

// ---- commands -------------------------------------------------------------------------------

int CTcpCustom::Open(CTcpListener* pServer) {
    m_pServer = pServer;
    // Must exist before the thread starts: the first thing its loop does is test this event.
    m_hExitEvent = std::make_unique<netplat::CAutoEvent>(
        "EVENT_CLIENT_THREAD_EXIT " + std::to_string(static_cast<std::intptr_t>(m_socket)));
    netplat::SetNonBlocking(m_socket);
    if (!m_hThread.Start([this] { ReceiveThreadProc(this); })) {
        CloseSocketOnce();
        return 0;
    }
    return 1;
}

int CTcpCustom::Close() {
    if (m_hExitEvent) {
        m_hExitEvent->Set();
    }
    // The receive thread may hand its own handle to the retired list at this moment
    // (RemoveClient); both moves happen under the registry lock.
    netplat::CThread thread;
    {
        std::lock_guard<std::mutex> lock(CTcpListener::RegistryLock());
        thread = std::move(m_hThread);
    }
    // Joined with the registry lock released: the thread may need that lock in RemoveClient before
    // it can end, and holding it here would deadlock.
    if (!thread.IsEmpty()) {
        if (!thread.WaitFor(kStopBound)) {
            // Never killed: it is bound to wake, and a killed thread could leave a lock held.
            LINTARA_TRACE_TEXT("强制终止客户端线程 \n");
        }
        thread.Join();
    }
    m_hExitEvent.reset();
    if (CloseSocketOnce() != 0) {
        return 0;
    }
    LINTARA_TRACE_TEXT("客户端对象被成功关闭\n");
    return 1;
}

// A partial send continues where it stopped: with 3000 bytes and 1200 taken, the next pass offers
// 1800 from offset 1200. A count of zero returns 1 without touching the socket.
int CTcpCustom::Send(const char* pData, std::uint32_t nCount) {
    std::uint32_t nSent = 0;
    while (nSent < nCount) {
        int nTaken;
        int nError = 0;
        {
            std::lock_guard<std::mutex> lock(m_mtxSocket);
            nTaken = netplat::Send(m_socket, pData + nSent, nCount - nSent);
            if (nTaken < 0) {
                nError = netplat::LastError();
            }
        }
        if (nTaken < 0) {
            m_pServer->Notify(m_pServer->m_pfnOnClientError, this, nError);
            m_pServer->Notify(m_pServer->m_pfnOnDisconnect, this);
            // Called after m_mtxSocket is released, since CloseSocketOnce locks it again.
            Close();
            return 0;
        }
        nSent += static_cast<std::uint32_t>(nTaken);
        if (nSent < nCount) {
            // Sleeps outside the lock, so the receive thread can close the socket meanwhile; the
            // next pass then fails on the invalid handle.
            netplat::Sleep(kSendPause);
        }
    }
    return 1;
}

long CTcpCustom::SendAvailable(const char* pData, std::size_t nCount) {
    long nTaken;
    int nError = 0;
    {
        std::lock_guard<std::mutex> lock(m_mtxSocket);
        nTaken = netplat::SendAvailable(m_socket, pData, nCount);
        if (nTaken < 0) {
            nError = netplat::LastError();
        }
    }
    if (nTaken < 0) {
        m_pServer->Notify(m_pServer->m_pfnOnClientError, this, nError);
        m_pServer->Notify(m_pServer->m_pfnOnDisconnect, this);
        Close();
        return -1;
    }
    return nTaken;
}

int CTcpCustom::CloseSocketOnce() {
    std::lock_guard<std::mutex> lock(m_mtxSocket);
    if (m_socket == netplat::kInvalidSocket) {
        return -1;
    }
    int nResult = netplat::CloseSocket(m_socket);
    // Cleared even when the close failed, so a later call cannot close a handle value reused for
    // another socket.
    m_socket = netplat::kInvalidSocket;
    return nResult;
}

// ---- receive thread -------------------------------------------------------------------------

void CTcpCustom::ReceiveThreadProc(CTcpCustom* pClient) {
    char recvBuf[1024];
    CTcpListener* pServer = pClient->m_pServer;
    for (;;) {
        // Tested on each pass, so a stop takes effect even while data keeps arriving. The socket
        // stays open here for Close to close.
        if (pClient->m_hExitEvent->TryWait()) {
            return;
        }
        // Reads m_socket without the lock: Close joins this thread before closing the socket.
        int nWait = netplat::WaitReadable(pClient->m_socket, *pClient->m_hExitEvent, kReceiveSlice);
        if (nWait < 0) {
            pClient->CloseSocketOnce();
            return;
        }
        if (nWait == 0) {
            continue;
        }
        std::memset(recvBuf, 0, sizeof recvBuf);
        int nReceived = netplat::Receive(pClient->m_socket, recvBuf, sizeof recvBuf);
        if (nReceived < 0) {
            int nError = netplat::LastError();
            pServer->Notify(pServer->m_pfnOnClientError, pClient, nError);
        }
        if (nReceived <= 0) {
            pServer->Notify(pServer->m_pfnOnDisconnect, pClient);
            pClient->CloseSocketOnce();
            // May destroy pClient; nothing of it is touched afterwards.
            pServer->RemoveClient(pClient);
            return;
        }
        // A full read of 1024 bytes leaves no zero after the data, so the callback must go by
        // nReceived.
        pServer->Notify(pServer->m_pfnOnReceive, pClient, recvBuf, nReceived);
    }
}
