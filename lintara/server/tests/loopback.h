// loopback.h - a callback recorder and the listener's own helpers for the server tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lintara/testing/census.h"
#include "lintara/testing/peer.h"
#include "lintara/testing/stderr_capture.h"
#include "tcpcustom.h"
#include "tcplistener.h"

namespace lt {

// ---- callback recorder ----------------------------------------------------------------------

enum class Ev { Connect, Disconnect, Receive, ClientError, ServerError };

struct CEvent {
    Ev kind;
    CTcpCustom* pClient;
    std::uint64_t nSerial;
    std::wstring strAddress;
    int nPort;
    netplat::Socket nSocket;  // the server side's socket when the event was reported
    std::string data;
    int nError;
    std::thread::id thread;
};

// The owner of a listener in the tests: records every callback in order.
class CRecorder {
public:
    void Attach(CTcpListener& server) {
        server.m_pOwner = this;
        server.m_pfnOnConnect = &OnConnect;
        server.m_pfnOnDisconnect = &OnDisconnect;
        server.m_pfnOnReceive = &OnReceive;
        server.m_pfnOnClientError = &OnClientError;
        server.m_pfnOnServerError = &OnServerError;
    }

    std::vector<CEvent> Events() {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_events;
    }

    // The events recorded from index nFrom on, waiting up to a moment for the first of them.
    std::vector<CEvent> EventsFrom(std::size_t nFrom, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cv.wait_for(lock, wait, [&] { return m_events.size() > nFrom; });
        if (nFrom >= m_events.size()) {
            return {};
        }
        return std::vector<CEvent>(m_events.begin() + static_cast<std::ptrdiff_t>(nFrom),
                                   m_events.end());
    }

    std::size_t Count(Ev kind) {
        std::lock_guard<std::mutex> lock(m_mtx);
        return CountLocked(kind);
    }

    // Waits (up to the hang bound) until at least n events of this kind were recorded.
    bool WaitCount(Ev kind, std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, kHang, [&] { return CountLocked(kind) >= n; });
    }

    // Waits until the received bytes of one client add up to n.
    bool WaitBytes(std::uint64_t nSerial, std::size_t n) {
        std::unique_lock<std::mutex> lock(m_mtx);
        return m_cv.wait_for(lock, kHang, [&] { return BytesLocked(nSerial).size() >= n; });
    }

    std::string Bytes(std::uint64_t nSerial) {
        std::lock_guard<std::mutex> lock(m_mtx);
        return BytesLocked(nSerial);
    }

    // Runs inside every later callback, on its thread: lets a test hold a worker there.
    void SetHook(std::function<void(const CEvent&)> fn) {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_fnHook = std::move(fn);
    }

private:
    static void Add(void* pOwner, CEvent e) {
        auto* self = static_cast<CRecorder*>(pOwner);
        e.thread = std::this_thread::get_id();
        std::function<void(const CEvent&)> fnHook;
        {
            std::lock_guard<std::mutex> lock(self->m_mtx);
            fnHook = self->m_fnHook;
        }
        if (fnHook) {
            fnHook(e);
        }
        std::lock_guard<std::mutex> lock(self->m_mtx);
        self->m_events.push_back(std::move(e));
        self->m_cv.notify_all();
    }
    static CEvent Of(Ev kind, CTcpCustom* p) {
        // The socket is read only where no other thread can be closing it.
        const bool bOwnThread = kind == Ev::Connect || kind == Ev::Receive;
        return CEvent{kind,
                      p,
                      p->m_nSerial,
                      p->m_strAddress,
                      p->m_nPort,
                      bOwnThread ? p->m_socket : netplat::kInvalidSocket,
                      {},
                      0,
                      {}};
    }
    static void OnConnect(void* o, CTcpCustom* p) { Add(o, Of(Ev::Connect, p)); }
    static void OnDisconnect(void* o, CTcpCustom* p) { Add(o, Of(Ev::Disconnect, p)); }
    static void OnReceive(void* o, CTcpCustom* p, const char* d, int n) {
        CEvent e = Of(Ev::Receive, p);
        e.data.assign(d, static_cast<std::size_t>(n));
        Add(o, std::move(e));
    }
    static void OnClientError(void* o, CTcpCustom* p, int nError) {
        CEvent e = Of(Ev::ClientError, p);
        e.nError = nError;
        Add(o, std::move(e));
    }
    static void OnServerError(void* o, CTcpListener*, int nError) {
        Add(o, CEvent{Ev::ServerError, nullptr, 0, {}, 0, netplat::kInvalidSocket, {}, nError, {}});
    }

    std::size_t CountLocked(Ev kind) const {
        std::size_t n = 0;
        for (const CEvent& e : m_events) {
            n += e.kind == kind ? 1 : 0;
        }
        return n;
    }
    std::string BytesLocked(std::uint64_t nSerial) const {
        std::string s;
        for (const CEvent& e : m_events) {
            if (e.kind == Ev::Receive && e.nSerial == nSerial) {
                s += e.data;
            }
        }
        return s;
    }

    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::vector<CEvent> m_events;
    std::function<void(const CEvent&)> m_fnHook;
};

// ---- helpers --------------------------------------------------------------------------------

inline int ListeningPort(const CTcpListener& server) {
    return LocalPortOf(server.m_sockListen);
}

inline bool AllConnectionsDestroyed() {
    return ConnectionsConstructed() == ConnectionsDestroyed();
}

// Threads of the process, counted after one start and stop of a listener so that threads a
// runtime starts on first use are already there.
inline int ThreadCount() {
    static const bool bWarm = [] {
        CTcpListener warm;
        return warm.Open() == 1 && warm.Close(1, L"") == 1;
    }();
    (void)bWarm;
    return ThreadsNow();
}

}  // namespace lt
