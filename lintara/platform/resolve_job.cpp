// resolve_job.cpp - a name resolved on a worker of its own: standard C++ only, shared by every
// backend.
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "lintara/platform/netplat.h"

namespace netplat {

struct CResolveJob::Shared {
    std::mutex mtx;
    std::condition_variable cv;
    bool bAbandoned = false;
    bool bReporting = false;
    std::thread::id idWorker;
    std::function<void(const Resolution&)> fnDone;
};

CResolveJob::~CResolveJob() {
    Abandon();
}

bool CResolveJob::Start(std::string strHost, std::uint16_t nPort, bool bStream,
                        std::function<void(const Resolution&)> fnDone) {
    Abandon();
    // "[::1]" as an operator types it from a URL.
    if (strHost.size() >= 2 && strHost.front() == '[' && strHost.back() == ']') {
        strHost = strHost.substr(1, strHost.size() - 2);
    }
    auto pShared = std::make_shared<Shared>();
    pShared->fnDone = std::move(fnDone);
    std::lock_guard<std::mutex> lock(pShared->mtx);
    try {
        // Detached, not joined: the system's resolver cannot be woken, and an owner that
        // leaves must not wait for it. It holds only what it shares with the job.
        std::thread worker([pShared, strHost = std::move(strHost), nPort, bStream] {
            Resolution result;
            if (StartUp() == 0) {
                result = Resolve(strHost, nPort, bStream);
                CleanUp();
            } else {
                result.nError = LastError();
                result.strReason = ErrorText(result.nError);
            }
            std::function<void(const Resolution&)> fn;
            {
                std::lock_guard<std::mutex> workerLock(pShared->mtx);
                if (pShared->bAbandoned) {
                    return;
                }
                pShared->bReporting = true;
                fn = std::move(pShared->fnDone);
            }
            fn(result);
            {
                std::lock_guard<std::mutex> workerLock(pShared->mtx);
                pShared->bReporting = false;
            }
            pShared->cv.notify_all();
        });
        pShared->idWorker = worker.get_id();
        worker.detach();
    } catch (const std::system_error&) {
        return false;
    }
    m_pShared = std::move(pShared);
    return true;
}

void CResolveJob::Abandon() {
    if (!m_pShared) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_pShared->mtx);
        m_pShared->bAbandoned = true;
        if (m_pShared->idWorker != std::this_thread::get_id()) {
            m_pShared->cv.wait(lock, [this] { return !m_pShared->bReporting; });
        }
    }
    m_pShared.reset();
}

}  // namespace netplat
