// ingest.cpp - the gate, the listener callbacks and the receive batches.
#include "ingest.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "probe.h"
#include "tcpcustom.h"
#include "tcplistener.h"
#include "utf8.h"

namespace {

// One pass of the event loop handles chunks for about this long, so that input and painting
// get their turn under any flood.
constexpr auto kBatchBudget = std::chrono::milliseconds(8);
// Taken a few at a time, so that room for the waiting receive threads comes steadily.
constexpr std::size_t kBatchTake = 64;
// And at most what the queue holds before its receivers wait, so that a pass ends however
// coarse the clock.
constexpr std::size_t kBatchMaxBytes = CRecvQueue::kMaxPendingBytes;

// Consoles that may still be reported to, by the owner key the listener hands the callbacks.
// A worker holds the lock only while it queues one report; an ingest leaves the list before
// its server closes, so no report can reach it once its end has begun.
std::mutex s_gateLock;
std::vector<std::pair<const void*, CIngest*>> s_liveOwners;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and the gate

CIngest::CIngest(IEventLoopHost& loop, IIngestSink& sink, const void* pOwnerKey)
    : m_loop(loop),
      m_sink(sink),
      m_pOwnerKey(pOwnerKey != nullptr ? pOwnerKey : this),
      m_idOwner(std::this_thread::get_id()) {
    std::lock_guard<std::mutex> lock(s_gateLock);
    s_liveOwners.emplace_back(m_pOwnerKey, this);
}

CIngest::~CIngest() {
    Close();
}

void CIngest::Close() {
    {
        std::lock_guard<std::mutex> lock(s_gateLock);
        if (m_bClosed) {
            return;
        }
        m_bClosed = true;
        s_liveOwners.erase(std::remove_if(s_liveOwners.begin(), s_liveOwners.end(),
                                          [this](const auto& e) { return e.second == this; }),
                           s_liveOwners.end());
    }
    // For good: nothing drains the queue any more.
    m_queue.Release();
}

CIngest* CIngest::LiveLocked(const void* pOwner) {
    for (const auto& [pKey, pIngest] : s_liveOwners) {
        if (pKey == pOwner) {
            return pIngest;
        }
    }
    return nullptr;
}

void CIngest::Attach(CTcpListener& listener) const {
    listener.m_pOwner = const_cast<void*>(m_pOwnerKey);
    listener.m_pfnOnConnect = &CIngest::OnClientConnect;
    listener.m_pfnOnDisconnect = &CIngest::OnClientDisconnect;
    listener.m_pfnOnReceive = &CIngest::OnClientReceive;
    listener.m_pfnOnClientError = &CIngest::OnClientError;
    listener.m_pfnOnServerError = &CIngest::OnServerError;
}

std::int64_t CIngest::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------------------------------------
// Listener callbacks (worker threads)

void CIngest::QueueWorkerChange(void* pOwner, CTcpCustom* pClient, bool bAdd) {
    ClientChange change{
        bAdd,   pClient, pClient->m_nSerial, ToUtf8(pClient->m_strAddress), pClient->m_nPort,
        NowMs()};
    std::lock_guard<std::mutex> lock(s_gateLock);
    CIngest* pIngest = LiveLocked(pOwner);
    if (pIngest == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lockChanges(pIngest->m_mtxChanges);
        pIngest->m_changes.push_back(std::move(change));
    }
    pIngest->m_loop.Wake();
}

void CIngest::OnClientConnect(void* pOwner, CTcpCustom* pClient) {
    QueueWorkerChange(pOwner, pClient, true);
}

void CIngest::OnClientDisconnect(void* pOwner, CTcpCustom* pClient) {
    QueueWorkerChange(pOwner, pClient, false);
}

void CIngest::OnClientError(void*, CTcpCustom*, int) {
    // The disconnect report that always follows removes the entry.
}

void CIngest::OnServerError(void*, CTcpListener*, int) {}

void CIngest::OnClientReceive(void* pOwner, CTcpCustom* pClient, const char* pData, int nLength) {
    if (nLength <= 0 || pData == nullptr) {
        return;
    }
    ProbeCountReceived();
    RecvChunk chunk{pClient, pClient->m_nSerial, NowMs(), ToUtf8(pClient->m_strAddress),
                    std::string(pData, static_cast<std::size_t>(nLength))};
    CIngest* pIngest = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_gateLock);
        pIngest = LiveLocked(pOwner);
    }
    // The queue outlives this call: its owner releases it and joins every receive thread of
    // its listener before it goes.
    if (pIngest == nullptr) {
        return;
    }
    // The owner's thread is the one that drains: it never waits here.
    const netplat::CAutoEvent* pExit =
        std::this_thread::get_id() != pIngest->m_idOwner ? pClient->m_hExitEvent.get() : nullptr;
    if (pIngest->m_queue.Push(std::move(chunk), pExit)) {
        std::lock_guard<std::mutex> lock(s_gateLock);
        if (LiveLocked(pOwner) == pIngest) {
            pIngest->m_loop.Wake();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The owner's thread

void CIngest::QueueChange(ClientChange change) {
    {
        std::lock_guard<std::mutex> lock(m_mtxChanges);
        m_changes.push_back(std::move(change));
    }
    m_loop.Wake();
}

bool CIngest::OnWake() {
    std::deque<ClientChange> changes;
    {
        std::lock_guard<std::mutex> lock(m_mtxChanges);
        changes.swap(m_changes);
    }
    for (const ClientChange& change : changes) {
        m_sink.OnClientChange(change);
    }
    return HandleRecvBatch();
}

bool CIngest::HandleRecvBatch() {
    if (m_bInBatch) {
        return true;
    }
    m_bInBatch = true;
    const auto deadline = m_clock() + kBatchBudget;
    bool bMore = true;
    std::size_t nHandled = 0;
    std::size_t nBytes = 0;
    while (bMore && nBytes < kBatchMaxBytes && m_clock() < deadline) {
        const std::vector<RecvChunk> batch = m_queue.Take(kBatchTake);
        nHandled += batch.size();
        for (const RecvChunk& chunk : batch) {
            nBytes += CRecvQueue::Cost(chunk);
        }
        if (!batch.empty()) {
            m_sink.OnChunks(batch);
        }
        bMore = m_queue.HasMore();
    }
    if (nHandled > 0) {
        m_sink.OnRowsStored();
    }
    m_bInBatch = false;
    return bMore;
}
