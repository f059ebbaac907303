// recv_queue.h - received chunks that the console has not handled yet. Receive threads append
// and wait while it holds more than a bound, so that a flood slows its peers down through TCP
// instead of filling memory; the owner's thread takes a batch per pass of its event loop.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "lintara/platform/netplat.h"

class CTcpCustom;

// One received chunk, copied on the receive thread.
struct RecvChunk {
    CTcpCustom* pClient = nullptr;  // an identity only: never touched by the console
    // The pointer alone may name a later connection that got the same address after the
    // sender went away.
    std::uint64_t nSerial = 0;
    std::int64_t nTimeMs = 0;  // when the receive thread got it: milliseconds since 1970 UTC
    std::string address;       // UTF-8
    std::string bytes;         // 1 to 1024 bytes
};

class CRecvQueue {
public:
    // Unhandled bytes beyond which a receive thread waits before it hands over its chunk.
    static constexpr std::size_t kMaxPendingBytes = 4u << 20;
    // A receive thread that waits goes on once the queue is down to this: room comes in one
    // wake for all of them, not in a wake of all of them for every few chunks taken, which
    // left the owner's thread waiting for the lock behind them.
    static constexpr std::size_t kResumeBytes = kMaxPendingBytes / 2;

    // Receive thread. Past the bound, waits until the queue is down to kResumeBytes, unless
    // pExit is nullptr, is signalled (the client's Close is under way) or the queue has been
    // released; then appends the chunk, nothing dropped.
    // True when the owner must be woken (the queue was idle).
    bool Push(RecvChunk chunk, const netplat::CAutoEvent* pExit);
    // Owner's thread. Takes up to nMax chunks in arrival order and makes room for them.
    std::vector<RecvChunk> Take(std::size_t nMax);
    // Owner's thread, at the end of a pass: false when the queue is empty, and then the next
    // Push wakes the owner again.
    bool HasMore();
    // Any thread. Lets every waiting receive thread go on now and later, until Restore.
    void Release();
    void Restore();
    // Any thread. Receive threads waiting for room, and the bytes the queue counts.
    std::size_t Waiting();
    std::size_t Bytes();

    // What a chunk counts against the bound.
    static std::size_t Cost(const RecvChunk& chunk);

private:
    std::mutex m_mtx;
    std::condition_variable m_cvRoom;
    std::deque<RecvChunk> m_queue;
    std::size_t m_nBytes = 0;
    std::size_t m_nWaiting = 0;
    bool m_bWakePosted = false;
    bool m_bReleased = false;
};
