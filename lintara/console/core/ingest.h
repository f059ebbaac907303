// ingest.h - what the listener's workers report, on its way to the owner's thread: the
// callbacks, the gate that keeps workers from reporting to a console that is going, the
// receive queue and the batches the owner's thread takes from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "console_view.h"
#include "recv_queue.h"

class CTcpCustom;
class CTcpListener;

// A client came (bAdd) or went, as a worker or Disconnect reported it.
struct ClientChange {
    bool bAdd = false;
    CTcpCustom* pClient = nullptr;  // an identity only
    std::uint64_t nSerial = 0;
    std::string address;  // UTF-8
    int nPort = 0;
    std::int64_t nTimeMs = 0;
};

// Where the owner's thread hands what came in; the ingest never calls anything else of its
// owner.
class IIngestSink {
public:
    virtual ~IIngestSink() = default;
    virtual void OnClientChange(const ClientChange& change) = 0;
    // One take of chunks, in order: stored and answered; the list is not told yet.
    virtual void OnChunks(const std::vector<RecvChunk>& chunks) = 0;
    // The pass that stored rows ends: once, however many it stored.
    virtual void OnRowsStored() = 0;
};

class CIngest {
public:
    // Both must outlive the ingest. pOwnerKey is what the listener hands the callbacks as
    // their owner; the ingest itself unless given. Constructed on the owner's thread.
    CIngest(IEventLoopHost& loop, IIngestSink& sink, const void* pOwnerKey = nullptr);
    ~CIngest();
    CIngest(const CIngest&) = delete;
    CIngest& operator=(const CIngest&) = delete;

    // Any thread. Leaves the gate: no worker reports afterwards; receive threads that wait
    // for room go on. Idempotent.
    void Close();

    // Owner's thread, before the listener opens: its owner key and callbacks are these.
    void Attach(CTcpListener& listener) const;

    // ---- the listener callbacks: worker threads, they only copy and queue
    static void OnClientConnect(void* pOwner, CTcpCustom* pClient);
    static void OnClientDisconnect(void* pOwner, CTcpCustom* pClient);
    static void OnClientReceive(void* pOwner, CTcpCustom* pClient, const char* pData, int nLength);
    static void OnClientError(void* pOwner, CTcpCustom* pClient, int nError);
    static void OnServerError(void* pOwner, CTcpListener* pServer, int nError);

    // ---- owner's thread
    // After Wake: the client changes, then one batch of chunks. True when chunks are still
    // waiting: call again once input and painting have had their turn.
    bool OnWake();
    // A change the owner made itself (a Disconnect), handled at the next wake as a worker's.
    void QueueChange(ClientChange change);
    // Runs fn with every receive thread let go: they may be waiting for room that only the
    // owner's thread can make, while fn waits for them (closing connections).
    template <class Fn>
    auto WithReceiversReleased(Fn fn) {
        m_queue.Release();
        auto result = fn();
        m_queue.Restore();
        return result;
    }
    std::size_t ReceiversWaiting() { return m_queue.Waiting(); }
    CRecvQueue& Queue() { return m_queue; }

    // The clock that measures a pass's budget; the steady clock unless set (tests).
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Milliseconds since 1970 UTC, as the reports carry them.
    static std::int64_t NowMs();

private:
    // The worker's ingest behind an owner key, while the gate is open; gate lock held.
    static CIngest* LiveLocked(const void* pOwner);
    static void QueueWorkerChange(void* pOwner, CTcpCustom* pClient, bool bAdd);
    // One pass's share of the received chunks: true when more are waiting.
    bool HandleRecvBatch();

    // First, so that it goes last: receive threads may hand it chunks until the listener
    // has been closed, which can be as late as the listener's own destruction.
    CRecvQueue m_queue;
    IEventLoopHost& m_loop;
    IIngestSink& m_sink;
    const void* m_pOwnerKey;
    std::thread::id m_idOwner;
    bool m_bClosed = false;
    std::mutex m_mtxChanges;
    std::deque<ClientChange> m_changes;  // guarded by m_mtxChanges
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    bool m_bInBatch = false;
};
