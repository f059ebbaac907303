// tcpclient_test.cpp - the TCP client link against real loopback servers of both families,
// well-behaved and hostile: refused, unresolvable, silent, never reading, flooding, resetting.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lintara/testing/case_names.h"
#include "lintara/testing/peer.h"
#include "tcpclient.h"

namespace lt {
namespace {

// The owner of a link in the tests: records every callback; a receive can be held, as a full
// queue of the console holds it, until released or until the link's stop event.
class CLinkOwner {
public:
    explicit CLinkOwner(CTcpClientLink& link) : m_link(link) {
        link.m_pOwner = this;
        link.m_pfnOnConnected = [](void* p, CTcpClientLink* pLink) {
            static_cast<CLinkOwner*>(p)->Add([&](CLinkOwner& o) {
                ++o.m_nConnected;
                o.m_local = pLink->LocalAddress();
            });
        };
        link.m_pfnOnConnectFailed = [](void* p, CTcpClientLink*, const LinkFailure& f) {
            static_cast<CLinkOwner*>(p)->Add([&](CLinkOwner& o) {
                ++o.m_nFailed;
                o.m_failure = f;
            });
        };
        link.m_pfnOnReceive = [](void* p, CTcpClientLink* pLink, const char* pData, int n) {
            auto* pOwner = static_cast<CLinkOwner*>(p);
            pOwner->Add([&](CLinkOwner& o) {
                o.m_received.append(pData, static_cast<std::size_t>(n));
                o.m_nLargestChunk = std::max(o.m_nLargestChunk, n);
                ++o.m_nChunks;
            });
            pOwner->HoldWhileAsked(*pLink);
        };
        link.m_pfnOnError = [](void* p, CTcpClientLink*, int nError) {
            static_cast<CLinkOwner*>(p)->Add([&](CLinkOwner& o) { o.m_nError = nError; });
        };
        link.m_pfnOnClosed = [](void* p, CTcpClientLink*) {
            static_cast<CLinkOwner*>(p)->Add([&](CLinkOwner& o) { ++o.m_nClosed; });
        };
    }

    template <class Fn>
    void Add(Fn fn) {
        std::lock_guard<std::mutex> lock(m_mtx);
        EXPECT_FALSE(m_bLinkClosed) << "a callback after Close returned";
        fn(*this);
    }

    // Receive callbacks wait (looking at the stop event, as the console's queue does) while
    // held.
    void Hold(bool bHold) { m_bHold.store(bHold); }
    void HoldWhileAsked(const CTcpClientLink& link) {
        while (m_bHold.load()) {
            m_bHeldNow.store(true);
            if (link.StopEvent().WaitSignalled(10ms)) {
                break;
            }
        }
    }
    bool HeldNow() const { return m_bHeldNow.load(); }

    template <class Pred>
    bool Wait(Pred pred) {
        return Eventually([&] {
            std::lock_guard<std::mutex> lock(m_mtx);
            return pred(*this);
        });
    }
    template <class Fn>
    auto Read(Fn fn) {
        std::lock_guard<std::mutex> lock(m_mtx);
        return fn(*this);
    }
    void LinkClosed() {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bLinkClosed = true;
    }

    CTcpClientLink& m_link;
    std::mutex m_mtx;
    int m_nConnected = 0;
    int m_nFailed = 0;
    int m_nClosed = 0;
    int m_nError = 0;
    int m_nChunks = 0;
    int m_nLargestChunk = 0;
    LinkFailure m_failure;
    netplat::Address m_local;
    std::string m_received;
    bool m_bLinkClosed = false;
    std::atomic<bool> m_bHold{false};
    std::atomic<bool> m_bHeldNow{false};
};

class TcpClientTest : public ::testing::Test {
protected:
    void TearDown() override { CloseLink(); }

    // Connects the link to a server on pszIp and takes the server's side of it.
    CPeer ConnectedPair(const char* pszIp, const char* pszHostText = nullptr) {
        EXPECT_TRUE(m_server.OpenOn(pszIp, 4));
        EXPECT_EQ(m_link.Connect(pszHostText != nullptr ? pszHostText : pszIp,
                                 static_cast<std::uint16_t>(m_server.Port()), kHang),
                  1);
        CPeer peer = m_server.Accept();
        EXPECT_TRUE(peer.IsOpen());
        EXPECT_TRUE(m_owner.Wait([](CLinkOwner& o) { return o.m_nConnected == 1; }));
        return peer;
    }

    void CloseLink() {
        m_link.Close();
        m_owner.LinkClosed();
    }

    CTcpClientLink m_link;
    CLinkOwner m_owner{m_link};
    CPlainListener m_server;
};

// ---- connecting -----------------------------------------------------------------------------

TEST_F(TcpClientTest, ReachesAServerOfEitherFamilyByLiteralOrName) {
    struct Case {
        const char* pszName;
        const char* pszServer;
        const char* pszHost;
        netplat::Family family;
    };
    const Case cases[] = {
        {"ipv4 literal", "127.0.0.1", "127.0.0.1", netplat::Family::kIpv4},
        {"ipv6 literal", "::1", "::1", netplat::Family::kIpv6},
        {"ipv6 in brackets", "::1", "[::1]", netplat::Family::kIpv6},
        {"ipv4 by name", "127.0.0.1", "localhost", netplat::Family::kIpv4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTcpClientLink link;
        CLinkOwner owner(link);
        CPlainListener server;
        ASSERT_TRUE(server.OpenOn(c.pszServer, 4));
        ASSERT_EQ(link.Connect(c.pszHost, static_cast<std::uint16_t>(server.Port()), kHang), 1);
        CPeer peer = server.Accept();
        ASSERT_TRUE(peer.IsOpen());
        ASSERT_TRUE(owner.Wait([](CLinkOwner& o) { return o.m_nConnected == 1; }));
        EXPECT_EQ(link.GetState(), CTcpClientLink::State::kConnected);

        // The local end as the server sees it, the remote end as the link reached it.
        const netplat::Address local = link.LocalAddress();
        EXPECT_EQ(local.family, c.family);
        EXPECT_EQ(netplat::AddressText(local), c.pszServer);
        EXPECT_EQ(local.nPort, peer.RemotePort());
        EXPECT_EQ(owner.Read([](CLinkOwner& o) { return o.m_local; }), local);
        EXPECT_EQ(netplat::AddressText(link.RemoteAddress()), c.pszServer);
        EXPECT_EQ(link.RemoteAddress().nPort, server.Port());

        ASSERT_TRUE(peer.SendAll("hello"));
        EXPECT_TRUE(owner.Wait([](CLinkOwner& o) { return o.m_received == "hello"; }));
        EXPECT_EQ(link.SendAvailable("back", 4), 4);
        EXPECT_EQ(peer.ReadExactly(4), "back");

        peer.Close();
        EXPECT_TRUE(owner.Wait([](CLinkOwner& o) { return o.m_nClosed == 1; }));
        EXPECT_EQ(link.GetState(), CTcpClientLink::State::kEnded);
        EXPECT_EQ(link.SendAvailable("x", 1), -1);
        link.Close();
        owner.LinkClosed();
        EXPECT_EQ(owner.Read([](CLinkOwner& o) { return o.m_nError + o.m_nFailed; }), 0);
    }
}

TEST_F(TcpClientTest, AFailedConnectIsNamedWithTheSystemsReason) {
    // A port nobody listens on: taken from the system and let go again.
    int nClosedPort = 0;
    {
        CPlainListener gone;
        ASSERT_TRUE(gone.OpenOn("127.0.0.1", 1));
        nClosedPort = gone.Port();
    }

    struct Case {
        const char* pszName;
        const char* pszHost;
        LinkFailure::Stage stage;
    };
    const Case cases[] = {
        {"refused ipv4", "127.0.0.1", LinkFailure::Stage::kConnect},
        {"refused ipv6", "::1", LinkFailure::Stage::kConnect},
        // Link-local without its interface: no route, refused before any packet leaves.
        {"unreachable", "fe80::1", LinkFailure::Stage::kConnect},
        {"name that does not resolve", "no-such-host.invalid", LinkFailure::Stage::kResolve},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTcpClientLink link;
        CLinkOwner owner(link);
        ASSERT_EQ(link.Connect(c.pszHost, static_cast<std::uint16_t>(nClosedPort), kHang), 1);
        ASSERT_TRUE(owner.Wait([](CLinkOwner& o) { return o.m_nFailed == 1; }));
        const LinkFailure failure = owner.Read([](CLinkOwner& o) { return o.m_failure; });
        EXPECT_EQ(failure.stage, c.stage);
        EXPECT_NE(failure.nError, 0);
        EXPECT_FALSE(failure.strReason.empty());
        if (c.stage == LinkFailure::Stage::kConnect) {
            EXPECT_EQ(failure.strReason, netplat::ErrorText(failure.nError));
        }
        EXPECT_EQ(link.GetState(), CTcpClientLink::State::kEnded);
        link.Close();
        owner.LinkClosed();
        EXPECT_EQ(owner.Read([](CLinkOwner& o) { return o.m_nConnected + o.m_nClosed; }), 0);
    }
}

TEST_F(TcpClientTest, AServerThatDoesNotAnswerTimesOutAtTheBound) {
    CSilentServer silent;
    ASSERT_TRUE(silent.Open());
    ASSERT_EQ(m_link.Connect("127.0.0.1", static_cast<std::uint16_t>(silent.Port()), 300ms), 1);
    ASSERT_TRUE(m_owner.Wait([](CLinkOwner& o) { return o.m_nFailed == 1; }));
    const LinkFailure failure = m_owner.Read([](CLinkOwner& o) { return o.m_failure; });
    EXPECT_EQ(failure.stage, LinkFailure::Stage::kTimeout);
    EXPECT_EQ(failure.nError, netplat::ErrorTimedOut());
    EXPECT_EQ(failure.strReason, netplat::ErrorText(netplat::ErrorTimedOut()));
}

TEST_F(TcpClientTest, CloseEndsAConnectUnderWayWithoutACallback) {
    CSilentServer silent;
    ASSERT_TRUE(silent.Open());
    for (const char* pszHost : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(pszHost);
        CTcpClientLink link;
        CLinkOwner owner(link);
        // Far beyond the hang bound: only Close can end it in time.
        ASSERT_EQ(link.Connect(pszHost, static_cast<std::uint16_t>(silent.Port()), 600s), 1);
        EXPECT_EQ(link.GetState(), CTcpClientLink::State::kConnecting);
        std::this_thread::sleep_for(50ms);
        // A hang here is caught by the test's time limit.
        link.Close();
        owner.LinkClosed();
        EXPECT_EQ(link.GetState(), CTcpClientLink::State::kIdle);
        EXPECT_EQ(owner.Read([](CLinkOwner& o) { return o.m_nFailed + o.m_nConnected; }), 0);
    }
}

// ---- hostile servers ------------------------------------------------------------------------

TEST_F(TcpClientTest, AServerThatNeverReadsHoldsTheSendAtTheSocketsBound) {
    CPeer peer = ConnectedPair("127.0.0.1");
    const std::string block(64 * 1024, 'x');
    long long nTotal = 0;
    int nFullInARow = 0;
    // Bounded: the buffers of both ends are a few MiB at most.
    for (int i = 0; i < 100000 && nFullInARow < 3; ++i) {
        const long n = m_link.SendAvailable(block.data(), block.size());
        ASSERT_GE(n, 0);
        nFullInARow = n == 0 ? nFullInARow + 1 : 0;
        nTotal += n;
        if (n == 0) {
            std::this_thread::sleep_for(10ms);
        }
    }
    EXPECT_EQ(nFullInARow, 3) << "the socket never filled";
    EXPECT_LT(nTotal, 64LL << 20);
    // What was taken is what arrives, once the server reads.
    EXPECT_EQ(peer.ReadExactly(static_cast<std::size_t>(nTotal)).size(),
              static_cast<std::size_t>(nTotal));
}

TEST_F(TcpClientTest, AFloodWaitsForTheOwnerAndArrivesWholeInChunksOfTheBound) {
    m_link.m_nChunkBytes = 512;
    CPeer peer = ConnectedPair("::1");
    m_owner.Hold(true);
    const std::string stream = CounterStream('a', 32 << 20);
    // The held callback stops the link's reads: the server's sends fill the sockets' buffers
    // and then take nothing more.
    std::size_t nSent = 0;
    int nFullInARow = 0;
    while (nSent < stream.size() && nFullInARow < 20) {
        const long n = peer.SendNow(stream.data() + nSent, stream.size() - nSent);
        ASSERT_NE(n, kFailed);
        if (n == kNothingYet) {
            ++nFullInARow;
            std::this_thread::sleep_for(10ms);
            continue;
        }
        nFullInARow = 0;
        nSent += static_cast<std::size_t>(n);
    }
    EXPECT_TRUE(m_owner.HeldNow());
    EXPECT_LT(nSent, stream.size()) << "nothing held the flood back";
    EXPECT_LE(m_owner.Read([](CLinkOwner& o) { return o.m_received.size(); }), 512u);

    m_owner.Hold(false);
    ASSERT_TRUE(peer.SendAll(stream.substr(nSent)));
    ASSERT_TRUE(m_owner.Wait([&](CLinkOwner& o) { return o.m_received.size() == stream.size(); }));
    m_owner.Read([&](CLinkOwner& o) {
        EXPECT_TRUE(o.m_received == stream) << "bytes lost or reordered";
        EXPECT_LE(o.m_nLargestChunk, 512);
        return 0;
    });
}

TEST_F(TcpClientTest, APeerThatResetsMidSendIsReportedOnceAndTheLinkEnds) {
    CPeer peer = ConnectedPair("127.0.0.1");
    SetBufferSize(peer.Fd(), Buffer::kReceive, 4096);
    const std::string block(64 * 1024, 'y');
    while (m_link.SendAvailable(block.data(), block.size()) > 0) {
    }
    peer.Reset();
    ASSERT_TRUE(m_owner.Wait([](CLinkOwner& o) { return o.m_nClosed == 1; }));
    if (!ResetLooksLikeOrderlyClose()) {
        EXPECT_EQ(m_owner.Read([](CLinkOwner& o) { return o.m_nError; }), kErrorReset);
    }
    EXPECT_EQ(m_link.SendAvailable(block.data(), block.size()), -1);
    EXPECT_EQ(m_link.GetState(), CTcpClientLink::State::kEnded);
}

TEST_F(TcpClientTest, CloseWhileAReceiveWaitsForTheOwnerEndsTheWait) {
    CPeer peer = ConnectedPair("127.0.0.1");
    m_owner.Hold(true);
    ASSERT_TRUE(peer.SendAll("held"));
    ASSERT_TRUE(Eventually([&] { return m_owner.HeldNow(); }));
    CloseLink();
    EXPECT_EQ(m_link.GetState(), CTcpClientLink::State::kIdle);
    EXPECT_TRUE(peer.SeesClose());
    EXPECT_EQ(m_owner.Read([](CLinkOwner& o) { return o.m_nClosed; }), 0);
}

TEST_F(TcpClientTest, CloseRacingTheReportsOfAnEndingConnection) {
    for (int i = 0; i < 20; ++i) {
        CTcpClientLink link;
        CLinkOwner owner(link);
        CPlainListener server;
        ASSERT_TRUE(server.OpenOn("127.0.0.1", 4));
        ASSERT_EQ(link.Connect("127.0.0.1", static_cast<std::uint16_t>(server.Port()), kHang), 1);
        CPeer peer = server.Accept();
        ASSERT_TRUE(peer.IsOpen());
        ASSERT_TRUE(owner.Wait([](CLinkOwner& o) { return o.m_nConnected == 1; }));
        ASSERT_TRUE(peer.SendAll(std::string(4096, 'z')));
        if (i % 2 == 0) {
            peer.Reset();
        } else {
            peer.Close();
        }
        link.Close();
        owner.LinkClosed();
        EXPECT_LE(owner.Read([](CLinkOwner& o) { return o.m_nClosed; }), 1);
    }
}

TEST_F(TcpClientTest, ConnectAgainAfterTheEndStartsAFreshSession) {
    {
        CPeer first = ConnectedPair("127.0.0.1");
        first.Close();
        ASSERT_TRUE(m_owner.Wait([](CLinkOwner& o) { return o.m_nClosed == 1; }));
    }
    ASSERT_EQ(m_link.Connect("127.0.0.1", static_cast<std::uint16_t>(m_server.Port()), kHang), 1);
    CPeer second = m_server.Accept();
    ASSERT_TRUE(second.IsOpen());
    ASSERT_TRUE(m_owner.Wait([](CLinkOwner& o) { return o.m_nConnected == 2; }));
    EXPECT_EQ(m_link.LocalAddress().nPort, second.RemotePort());
    ASSERT_TRUE(second.SendAll("again"));
    EXPECT_TRUE(m_owner.Wait([](CLinkOwner& o) { return o.m_received == "again"; }));
}

}  // namespace
}  // namespace lt
