// stress_test.cpp - hundreds of clients come and go while the owner sends and closes.
#include <atomic>
#include <deque>
#include <map>
#include <set>

#include "fixture.h"

namespace lt {
namespace {

constexpr int kClients = 300;
constexpr int kPeerThreads = 8;

std::string Greeting(int i) {
    return "client " + std::to_string(i) + ";";
}

// The peers: connected one after another, then each sends, reads what comes back and leaves
// in its own way (orderly, by reset, or not at all until the server closes it).
class CPeerCrowd {
public:
    explicit CPeerCrowd(int nPort, CRecorder& rec) : m_nPort(nPort), m_rec(rec) {}

    void Run() {
        std::vector<std::thread> workers;
        workers.reserve(kPeerThreads);
        for (int t = 0; t < kPeerThreads; ++t) {
            workers.emplace_back([this] { Work(); });
        }
        for (int i = 0; i < kClients; ++i) {
            // The backlog is 1: keep the accept queue short instead of losing connects to it.
            EXPECT_TRUE(Eventually(
                [&] { return m_rec.Count(Ev::Connect) + 1 >= static_cast<std::size_t>(i); }));
            char szFrom[32];
            std::snprintf(szFrom, sizeof szFrom, "127.0.1.%d", 1 + i % 40);
            CPeer peer = CPeer::Connect(m_nPort, szFrom);
            EXPECT_TRUE(peer.IsOpen()) << i;
            std::lock_guard<std::mutex> lock(m_mtx);
            m_queue.emplace_back(i, std::move(peer));
            m_cv.notify_one();
        }
        {
            std::lock_guard<std::mutex> lock(m_mtx);
            m_bAllQueued = true;
            m_cv.notify_all();
        }
        for (std::thread& t : workers) {
            t.join();
        }
    }

    std::vector<CPeer> TakeKept() { return std::move(m_kept); }

private:
    void Work() {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mtx);
            m_cv.wait(lock, [this] { return !m_queue.empty() || m_bAllQueued; });
            if (m_queue.empty()) {
                return;
            }
            auto [i, peer] = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();

            for (int k = 0; k < 3; ++k) {
                peer.SendAll(Greeting(i));
            }
            char buf[256];
            while (peer.ReceiveNow(buf, sizeof buf) > 0) {
            }
            // Accepted before it leaves: Windows drops a connection reset while it waits for
            // the accept, and this peer must still be reported. Acceptance keeps connect order.
            // A copy: clang 14, which clang-tidy parses with, cannot capture a structured binding.
            EXPECT_TRUE(Eventually([&, nAt = i] {
                return m_rec.Count(Ev::Connect) >= static_cast<std::size_t>(nAt) + 1;
            }));
            switch (i % 3) {
                case 0:
                    peer.Close();
                    break;
                case 1:
                    peer.Reset();
                    break;
                default:
                    lock.lock();
                    m_kept.push_back(std::move(peer));
                    break;
            }
        }
    }

    int m_nPort;
    CRecorder& m_rec;
    std::mutex m_mtx;
    std::condition_variable m_cv;
    std::deque<std::pair<int, CPeer>> m_queue;
    bool m_bAllQueued = false;
    std::vector<CPeer> m_kept;
};

TEST(StressTest, ClientsComeAndGoWhileTheOwnerSendsAndCloses) {
    const int nThreadsBefore = ThreadCount();
    ASSERT_TRUE(AllConnectionsDestroyed());
    const std::uint64_t nConstructedBefore = ConnectionsConstructed();

    std::atomic<bool> bClosed{false};
    std::atomic<int> nLate{0};
    CRecorder rec;
    rec.SetHook([&](const CEvent&) {
        if (bClosed.load()) {
            nLate.fetch_add(1);
        }
    });
    CTcpListener server;
    rec.Attach(server);
    ASSERT_EQ(server.Open(), 1);

    CPeerCrowd crowd(ListeningPort(server), rec);
    std::atomic<bool> bCrowdDone{false};
    std::thread crowdThread([&] {
        crowd.Run();
        bCrowdDone.store(true);
    });

    // The owner: answers every chunk, now and then closes a client by its address, and
    // keeps sending to clients that have long gone.
    std::size_t nSeen = 0;
    std::vector<CEvent> old;
    int nReplies = 0, nStaleAccepted = 0, nCloses = 0;
    while (!bCrowdDone.load()) {
        for (const CEvent& e : rec.EventsFrom(nSeen, 20ms)) {
            ++nSeen;
            if (e.kind != Ev::Receive) {
                continue;
            }
            nReplies += server.SendToClient(e.pClient, e.nSerial, "recv ok", 7);
            if (nSeen % 7 == 0) {
                nCloses += server.Close(2, e.strAddress);
            }
            if (!old.empty()) {
                const CEvent& o = old[nSeen % old.size()];
                nStaleAccepted += server.SendToClient(o.pClient, o.nSerial, "late", 4);
            }
            if (old.size() < 64) {
                old.push_back(e);
            }
        }
    }
    crowdThread.join();
    // The last peers may have finished while their connections still wait in the accept queue.
    EXPECT_TRUE(
        Eventually([&] { return rec.Count(Ev::Connect) >= static_cast<std::size_t>(kClients); }));

    ASSERT_EQ(server.Close(1, L""), 1);
    bClosed.store(true);
    EXPECT_TRUE(g_listClients.empty());
    EXPECT_TRUE(AllConnectionsDestroyed());  // each object once: ASan catches a second time
    EXPECT_GE(ConnectionsConstructed() - nConstructedBefore, static_cast<std::uint64_t>(kClients));
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == nThreadsBefore; }));

    // Peers that stayed see the close; nothing of the server may still call back.
    std::vector<CPeer> kept = crowd.TakeKept();
    for (CPeer& p : kept) {
        EXPECT_TRUE(p.SeesClose());
        p.Reset();
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(nLate.load(), 0);

    // Each connection: one connect, first; its bytes are a prefix of what its peer sent.
    std::map<std::uint64_t, std::vector<CEvent>> bySerial;
    for (const CEvent& e : rec.Events()) {
        if (e.kind != Ev::ServerError) {
            bySerial[e.nSerial].push_back(e);
        }
    }
    EXPECT_EQ(rec.Count(Ev::ServerError), 0u);
    EXPECT_EQ(bySerial.size(), static_cast<std::size_t>(kClients));
    std::set<std::string> greetings;
    for (int i = 0; i < kClients; ++i) {
        greetings.insert(Greeting(i) + Greeting(i) + Greeting(i));
    }
    for (const auto& [nSerial, events] : bySerial) {
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.front().kind, Ev::Connect) << nSerial;
        std::size_t nConnects = 0, nDisconnects = 0;
        std::string bytes;
        for (const CEvent& e : events) {
            nConnects += e.kind == Ev::Connect ? 1 : 0;
            nDisconnects += e.kind == Ev::Disconnect ? 1 : 0;
            bytes += e.data;
        }
        EXPECT_EQ(nConnects, 1u) << nSerial;
        EXPECT_LE(nDisconnects, 2u) << nSerial;  // its receive thread and a failed send
        bool bPrefix = false;
        for (const std::string& g : greetings) {
            bPrefix = bPrefix || g.compare(0, bytes.size(), bytes) == 0;
        }
        EXPECT_TRUE(bPrefix) << bytes;
    }
    EXPECT_GT(nReplies, 0);
    EXPECT_GT(nCloses, 0);
    std::printf("replies %d, closed by address %d, sends to earlier clients taken %d\n", nReplies,
                nCloses, nStaleAccepted);
}

}  // namespace
}  // namespace lt
