// connection_test.cpp - one connection: receiving, the peer going away, sending, its event.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

namespace lt {
namespace {

using ConnectionTest = ServerTest;

TEST_F(ConnectionTest, ConnectRecordsPeerAddressAndPort) {
    // The connect report comes before the connection is started.
    std::atomic<int> nStartedEarly{0};
    // Counted in the hook because the object has to be looked at during the connect callback. Soon
    // afterwards the accept thread starts the connection and both members would be set.
    m_rec.SetHook([&](const CEvent& e) {
        if (e.kind == Ev::Connect && (e.pClient->m_pServer != nullptr || e.pClient->m_hExitEvent)) {
            nStartedEarly.fetch_add(1);
        }
    });
    struct Case {
        const char* pszFrom;
        const wchar_t* pszText;
    };
    for (const Case& c : {Case{"127.0.0.1", L"127.0.0.1"}, Case{"127.0.0.23", L"127.0.0.23"},
                          Case{"127.10.200.3", L"127.10.200.3"}}) {
        CPeer peer;
        CEvent e = Accepted(peer, c.pszFrom);
        EXPECT_EQ(e.strAddress, c.pszText) << c.pszFrom;
        EXPECT_EQ(e.nPort, peer.LocalPort()) << c.pszFrom;
    }
    EXPECT_EQ(nStartedEarly.load(), 0);
}

// 3000 bytes need at least three receives, for example 1024 + 1024 + 952. TCP may split them
// further, so the number of chunks has only a lower bound, while the joined bytes must equal the
// burst.
TEST_F(ConnectionTest, BurstArrivesInChunksOfAtMost1024Bytes) {
    CPeer peer;
    CEvent e = Accepted(peer);
    std::string burst(3000, '\0');
    for (std::size_t i = 0; i < burst.size(); ++i) {
        // 1024 is not a multiple of 26 (39 * 26 + 10), so a chunk that is lost, doubled or swapped
        // shifts the letters and shows in the comparison.
        burst[i] = static_cast<char>('A' + i % 26);
    }
    ASSERT_TRUE(peer.SendAll(burst));
    ASSERT_TRUE(m_rec.WaitBytes(e.nSerial, burst.size()));

    std::size_t nChunks = 0;
    for (const CEvent& r : m_rec.Events()) {
        if (r.kind == Ev::Receive) {
            ++nChunks;
            EXPECT_GE(r.data.size(), 1u);
            EXPECT_LE(r.data.size(), 1024u);
        }
    }
    EXPECT_GE(nChunks, 3u);
    EXPECT_EQ(m_rec.Bytes(e.nSerial), burst);
}

// A receive takes up to the full 1024 bytes: a chunk of exactly that size is one report.
TEST_F(ConnectionTest, ChunkOfExactly1024BytesIsReceivedWhole) {
    CPeer peer;
    CEvent e = Accepted(peer);
    std::string chunk(1024, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        chunk[i] = static_cast<char>('a' + i % 26);
    }
    ASSERT_TRUE(peer.SendAll(chunk));
    ASSERT_TRUE(m_rec.WaitBytes(e.nSerial, chunk.size()));

    std::vector<std::size_t> sizes;
    for (const CEvent& r : m_rec.Events()) {
        if (r.kind == Ev::Receive && r.nSerial == e.nSerial) {
            sizes.push_back(r.data.size());
        }
    }
    // A receive limited to 1023 bytes would give {1023, 1} here.
    EXPECT_EQ(sizes, std::vector<std::size_t>{1024u});
    EXPECT_EQ(m_rec.Bytes(e.nSerial), chunk);
}

// The buffer is cleared before every receive, so a chunk shorter than 1024 bytes is followed
// by a zero byte even after a longer one.
struct CZeroAfter {
    // Guards the two fields below: the receive thread writes them while the test thread waits and
    // reads.
    std::mutex mtx;
    std::condition_variable cv;
    std::string bytes;
    int nWithoutZero = 0;
};
// Global because the callback is a plain function and this one ignores its owner pointer.
CZeroAfter g_zeroAfter;

void OnReceiveLookPastTheEnd(void*, CTcpCustom*, const char* pData, int nLength) {
    std::lock_guard<std::mutex> lock(g_zeroAfter.mtx);
    g_zeroAfter.bytes.append(pData, static_cast<std::size_t>(nLength));
    // The length test comes first so that a full chunk never leads to a read of pData[1024], one
    // past the bytes received.
    if (nLength < 1024 && pData[nLength] != '\0') {
        ++g_zeroAfter.nWithoutZero;
    }
    g_zeroAfter.cv.notify_all();
}

TEST_F(ConnectionTest, ShortChunkIsFollowedByAZeroByte) {
    {
        // The record outlives the test: a repeated run starts from nothing.
        std::lock_guard<std::mutex> lock(g_zeroAfter.mtx);
        g_zeroAfter.bytes.clear();
        g_zeroAfter.nWithoutZero = 0;
    }
    // Replaces the recorder's receive callback, so the recorder's byte waits cannot be used in
    // this test. It is set before the peer connects, when no receive thread exists that could be
    // reading the pointer.
    m_server.m_pfnOnReceive = &OnReceiveLookPastTheEnd;
    CPeer peer;
    Accepted(peer);
    std::string sent;
    char cFill = 'a';
    // Short sizes follow longer ones on purpose: after 1000 times 'a', the chunk of 2 would be
    // followed by a leftover 'a' if the buffer were not cleared. 1023 is the longest chunk that
    // still has a byte to check.
    for (std::size_t nSize : {1000u, 2u, 1023u, 1u, 600u, 1024u, 3u}) {
        SCOPED_TRACE(nSize);
        const std::string chunk(nSize, cFill++);
        sent += chunk;
        ASSERT_TRUE(peer.SendAll(chunk));
        // Waiting for the running total (1000, 1002, 2025 and so on) before the next send keeps
        // two chunks from being merged into one receive, which would hide a short one.
        std::unique_lock<std::mutex> lock(g_zeroAfter.mtx);
        ASSERT_TRUE(g_zeroAfter.cv.wait_for(
            lock, kHang, [&] { return g_zeroAfter.bytes.size() >= sent.size(); }));
    }
    std::lock_guard<std::mutex> lock(g_zeroAfter.mtx);
    EXPECT_EQ(g_zeroAfter.bytes, sent);
    EXPECT_EQ(g_zeroAfter.nWithoutZero, 0);
}

TEST_F(ConnectionTest, PeerGoingAwayIsReportedThenTheConnectionIsDestroyed) {
    struct Case {
        const char* pszName;
        bool bReset;
    };
    for (const Case& c : {Case{"orderly close", false}, Case{"reset", true}}) {
        SCOPED_TRACE(c.pszName);
        // Skipping ends the whole test, which loses nothing: the orderly close is listed first and
        // has already been checked.
        if (c.bReset && ResetLooksLikeOrderlyClose()) {
            GTEST_SKIP() << "a reset arrives here as an orderly close (wine)";
        }
        CPeer peer;
        CEvent e = Running(peer);
        // The recorder keeps the events of both rounds, so each round compares with the counts
        // taken before its peer leaves.
        std::size_t nErrors = m_rec.Count(Ev::ClientError);
        std::size_t nDisconnects = m_rec.Count(Ev::Disconnect);
        if (c.bReset) {
            peer.Reset();
        } else {
            peer.Close();
        }
        ASSERT_TRUE(m_rec.WaitCount(Ev::Disconnect, nDisconnects + 1));
        // The disconnect is reported before the object is destroyed, so the destruction needs a
        // wait of its own.
        ASSERT_TRUE(Eventually(AllConnectionsDestroyed));

        std::vector<CEvent> mine;
        for (const CEvent& r : m_rec.Events()) {
            // Leaves out the byte that Running sent. What remains is connect and disconnect, with
            // the error between them after a reset.
            if (r.nSerial == e.nSerial && r.kind != Ev::Receive) {
                mine.push_back(r);
            }
        }
        if (c.bReset) {
            ASSERT_EQ(mine.size(), 3u);
            EXPECT_EQ(mine[1].kind, Ev::ClientError);
            EXPECT_EQ(mine[1].nError, kErrorReset);
            EXPECT_EQ(mine[2].kind, Ev::Disconnect);
            EXPECT_EQ(m_rec.Count(Ev::ClientError), nErrors + 1);
        } else {
            ASSERT_EQ(mine.size(), 2u);
            EXPECT_EQ(mine[1].kind, Ev::Disconnect);
            EXPECT_EQ(m_rec.Count(Ev::ClientError), nErrors);
        }
        EXPECT_EQ(mine[0].kind, Ev::Connect);
        // Gone from the registry: nothing is left to close by its address.
        EXPECT_EQ(m_server.Close(2, L"127.0.0.1"), 0);
    }
}

// The peer's last data and its end arrive while the receive thread is busy with the chunk
// before: the connection still ends, once, after that data.
TEST_F(ConnectionTest, LastDataAndTheEndArrivingTogetherEndTheConnectionOnce) {
    struct Case {
        const char* pszName;
        bool bReset;
    };
    for (const Case& c : {Case{"close", false}, Case{"reset", true}}) {
        SCOPED_TRACE(c.pszName);
        CPeer peer;
        const CEvent e = Accepted(peer);
        CGate gate;
        std::atomic<bool> bHeld{false};
        m_rec.SetHook([&](const CEvent& r) {
            if (r.kind == Ev::Receive && r.nSerial == e.nSerial && !bHeld.exchange(true)) {
                gate.Wait();
            }
        });
        ASSERT_TRUE(peer.SendAll("a"));
        ASSERT_TRUE(Eventually([&] { return bHeld.load(); }));
        ASSERT_TRUE(peer.SendAll("bc"));
        if (c.bReset) {
            peer.Reset();
        } else {
            peer.Close();
        }
        std::this_thread::sleep_for(200ms);  // loopback: both have arrived
        gate.Open();
        EXPECT_TRUE(Eventually(AllConnectionsDestroyed)) << "the end was lost";
        m_rec.SetHook({});
        std::size_t nEnds = 0;
        for (const CEvent& r : m_rec.Events()) {
            nEnds += r.nSerial == e.nSerial && r.kind == Ev::Disconnect ? 1 : 0;
        }
        EXPECT_EQ(nEnds, 1u);
        if (!c.bReset) {
            EXPECT_EQ(m_rec.Bytes(e.nSerial), "abc");
        }
    }
}

// A connection that ends before it was registered must still find itself and go.
TEST_F(ConnectionTest, ClientThatClosesAtOnceIsReportedAndDestroyed) {
    // Whether the peer's close arrives before or after the registration is a matter of timing, so
    // many rounds are run to meet both orders.
    for (int i = 0; i < 40; ++i) {
        std::size_t n = m_rec.Count(Ev::Disconnect);
        CPeer peer = CPeer::Connect(m_nPort);
        ASSERT_TRUE(peer.IsOpen());
        peer.Close();
        ASSERT_TRUE(m_rec.WaitCount(Ev::Disconnect, n + 1));
        ASSERT_TRUE(Eventually(AllConnectionsDestroyed)) << "round " << i;
    }
    std::vector<CEvent> events = m_rec.Events();
    // 40 rounds with two events each. An orderly close adds no error, and no peer sent a byte.
    ASSERT_EQ(events.size(), 80u);
    // Neighbouring events form pairs because each round waits for its connection to be destroyed
    // before the next one starts.
    for (std::size_t i = 0; i < events.size(); i += 2) {
        EXPECT_EQ(events[i].kind, Ev::Connect);
        EXPECT_EQ(events[i + 1].kind, Ev::Disconnect);
        EXPECT_EQ(events[i + 1].nSerial, events[i].nSerial);
    }
}

// Each connection is gone before the next is made, so a new object may get the old one's address.
// The growing serial is what still tells them apart when a stale pointer is passed to the
// listener.
TEST_F(ConnectionTest, SerialsAreNeverReused) {
    std::vector<std::uint64_t> serials;
    for (int i = 0; i < 5; ++i) {
        CPeer peer;
        serials.push_back(Running(peer).nSerial);
        peer.Close();
        ASSERT_TRUE(Eventually(AllConnectionsDestroyed));
    }
    for (std::size_t i = 1; i < serials.size(); ++i) {
        EXPECT_GT(serials[i], serials[i - 1]);
    }
}

TEST_F(ConnectionTest, ExitEventIsNamedAfterTheSocket) {
    struct Seen {
        std::mutex mtx;
        std::vector<std::pair<std::string, std::intptr_t>> names;
    } seen;
    // Looks at the first receive instead of the connect, because the exit event does not exist yet
    // while the connect is reported. The lock is needed since two receive threads may append at
    // once.
    m_rec.SetHook([&](const CEvent& e) {
        if (e.kind == Ev::Receive) {
            std::lock_guard<std::mutex> lock(seen.mtx);
            seen.names.emplace_back(e.pClient->m_hExitEvent->Name(),
                                    static_cast<std::intptr_t>(e.pClient->m_socket));
        }
    });
    CPeer a, b;
    Running(a);
    Running(b);
    std::lock_guard<std::mutex> lock(seen.mtx);
    ASSERT_EQ(seen.names.size(), 2u);
    for (const auto& [name, sock] : seen.names) {
        EXPECT_EQ(name, "EVENT_CLIENT_THREAD_EXIT " + std::to_string(sock));
    }
    // Both connections are open at the same time, so their sockets differ, and the names must
    // differ with them.
    EXPECT_NE(seen.names[0].first, seen.names[1].first);
}

}  // namespace
}  // namespace lt
