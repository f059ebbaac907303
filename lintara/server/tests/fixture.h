// fixture.h - a started listener with a recording owner, checked for leftovers at the end.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "loopback.h"

namespace lt {

// Holds the threads that wait on it until it is opened, once.
class CGate {
public:
    void Wait() {
        std::unique_lock<std::mutex> lock(m_mtx);
        m_cv.wait(lock, [this] { return m_bOpen; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bOpen = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mtx;
    std::condition_variable m_cv;
    bool m_bOpen = false;
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_rec.Attach(m_server);
        m_server.m_nPort = 0;
        ASSERT_EQ(m_server.Open(), 1);
        m_nPort = ListeningPort(m_server);
    }

    void TearDown() override {
        if (!m_bClosed) {
            EXPECT_EQ(m_server.Close(1, L""), 1);
        }
        EXPECT_TRUE(g_listClients.empty());
        EXPECT_TRUE(AllConnectionsDestroyed());
    }

    // Connects and waits until the listener reported the connection (it may not be registered
    // yet); returns its event.
    CEvent Accepted(CPeer& peer, const char* pszFrom = "127.0.0.1") {
        std::size_t n = m_rec.Count(Ev::Connect);
        peer = CPeer::Connect(m_nPort, pszFrom);
        EXPECT_TRUE(peer.IsOpen());
        EXPECT_TRUE(m_rec.WaitCount(Ev::Connect, n + 1));
        std::vector<CEvent> events = m_rec.Events();
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->kind == Ev::Connect) {
                return *it;
            }
        }
        return CEvent{};
    }

    // Waits until the connection's receive thread runs (it has reported one byte), which also
    // means it is registered: the accept thread starts and registers it in one hold of the lock.
    CEvent Running(CPeer& peer, const char* pszFrom = "127.0.0.1") {
        CEvent e = Accepted(peer, pszFrom);
        EXPECT_TRUE(peer.SendAll("."));
        EXPECT_TRUE(m_rec.WaitBytes(e.nSerial, 1));
        return e;
    }

    CRecorder m_rec;  // outlives the listener: late callbacks would still find it
    CTcpListener m_server;
    int m_nPort = 0;
    bool m_bClosed = false;
};

}  // namespace lt
