// recv_queue.cpp - received chunks waiting for the owner's thread.
#include "recv_queue.h"

#include <chrono>
#include <utility>

namespace {

// How often a receive thread waiting for room looks at its exit event.
constexpr auto kRoomSlice = std::chrono::milliseconds(10);

}  // namespace

std::size_t CRecvQueue::Cost(const RecvChunk& chunk) {
    return sizeof(RecvChunk) + chunk.address.size() + chunk.bytes.size();
}

bool CRecvQueue::Push(RecvChunk chunk, const netplat::CAutoEvent* pExit) {
    const std::size_t nCost = Cost(chunk);
    std::unique_lock<std::mutex> lock(m_mtx);
    if (pExit != nullptr && m_nBytes > kMaxPendingBytes && !m_bReleased) {
        ++m_nWaiting;
        while (m_nBytes > kResumeBytes && !m_bReleased) {
            if (m_cvRoom.wait_for(lock, kRoomSlice) == std::cv_status::timeout) {
                // The exit event is looked at without the lock: it is a system call.
                lock.unlock();
                const bool bStopping = pExit->WaitSignalled(std::chrono::milliseconds(0));
                lock.lock();
                if (bStopping) {
                    break;
                }
            }
        }
        --m_nWaiting;
    }
    m_nBytes += nCost;
    m_queue.push_back(std::move(chunk));
    const bool bWake = !m_bWakePosted;
    m_bWakePosted = true;
    return bWake;
}

std::vector<RecvChunk> CRecvQueue::Take(std::size_t nMax) {
    std::vector<RecvChunk> taken;
    bool bRoom = false;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        while (!m_queue.empty() && taken.size() < nMax) {
            m_nBytes -= Cost(m_queue.front());
            taken.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        bRoom = m_nBytes <= kResumeBytes && m_nWaiting > 0;
    }
    if (bRoom) {
        m_cvRoom.notify_all();
    }
    return taken;
}

bool CRecvQueue::HasMore() {
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_queue.empty()) {
        m_bWakePosted = false;
        return false;
    }
    return true;
}

void CRecvQueue::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bReleased = true;
    }
    m_cvRoom.notify_all();
}

void CRecvQueue::Restore() {
    std::lock_guard<std::mutex> lock(m_mtx);
    m_bReleased = false;
}

std::size_t CRecvQueue::Waiting() {
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nWaiting;
}

std::size_t CRecvQueue::Bytes() {
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nBytes;
}
