// thread.cpp - threads that can be waited on with a bound, and the retired list: standard C++
// only, shared by every backend.
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <utility>

#include "lintara/platform/netplat.h"

namespace netplat {

// ---- threads --------------------------------------------------------------------------------

struct CThread::Ending {
    std::mutex mtx;
    std::condition_variable cv;
    bool bEnded = false;
};

namespace {

// Threads that dropped their own handle. Joined by ReapRetired, and at the latest when the
// process ends, so no handle is ever destroyed while its thread can still run.
class CRetiredThreads {
public:
    ~CRetiredThreads() { Reap(); }

    void Add(CThread&& thread) {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_list.push_back(std::move(thread));
    }

    void Reap() {
        std::list<CThread> listEnded;
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            listEnded.swap(m_list);
        }
        for (CThread& thread : listEnded) {
            thread.Join();
        }
    }

private:
    std::mutex m_mtx;
    std::list<CThread> m_list;
};

CRetiredThreads g_retired;

}  // namespace

CThread& CThread::operator=(CThread&& other) noexcept {
    if (this != &other) {
        Join();
        m_thread = std::move(other.m_thread);
        m_pEnding = std::move(other.m_pEnding);
    }
    return *this;
}

CThread::~CThread() {
    if (m_thread.joinable() && IsCurrent()) {
        Retire(std::move(*this));
        return;
    }
    Join();
}

bool CThread::Start(std::function<void()> fnBody) {
    Join();
    auto pEnding = std::make_shared<Ending>();
    try {
        m_thread = std::thread([pEnding, fnBody = std::move(fnBody)]() {
            fnBody();
            std::lock_guard<std::mutex> lock(pEnding->mtx);
            pEnding->bEnded = true;
            pEnding->cv.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_pEnding = std::move(pEnding);
    return true;
}

bool CThread::WaitFor(std::chrono::milliseconds bound) {
    if (!m_pEnding) {
        return true;
    }
    std::unique_lock<std::mutex> lock(m_pEnding->mtx);
    return m_pEnding->cv.wait_for(lock, bound, [this] { return m_pEnding->bEnded; });
}

void CThread::Join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_pEnding.reset();
}

void CThread::Retire(CThread&& thread) {
    if (!thread.IsEmpty()) {
        g_retired.Add(std::move(thread));
    }
}

void CThread::ReapRetired() {
    g_retired.Reap();
}

}  // namespace netplat
