// inet_test.cpp - what the links and the listener rely on of a backend's addresses of either
// family, dual-stack sockets, the bounded connect, datagrams and name resolution, run against
// the backend of the build.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "lintara/platform/netplat.h"
#include "lintara/testing/peer.h"

namespace lt {
namespace {

// Runs the netplat calls over real loopback sockets, with test peers at the far end, and compares
// results, error codes and the bytes that arrive. The socket tests build on this fixture, which
// puts StartUp and CleanUp around them; DatagramTest adds a dual-stack socket on a port the system
// picks. The address tests go without the fixture because they work on text and values alone. The
// resolve job tests do so too, since the job's worker calls StartUp and CleanUp itself.
class SocketLibrary : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(netplat::StartUp(), 0); }
    void TearDown() override { netplat::CleanUp(); }
};

// ---- addresses ------------------------------------------------------------------------------

TEST(AddressTest, LiteralsReadAndPrintInTheirShortForm) {
    struct Case {
        const char* pszText;
        netplat::Family family;
        const char* pszShown;
        std::uint32_t nScope;
    };
    // The shown text may differ from what was read: hex digits turn lower case and a run of zero
    // groups shrinks to "::". The scope is the number after the percent sign, 0 where there is
    // none.
    const Case cases[] = {
        {"127.0.0.1", netplat::Family::kIpv4, "127.0.0.1", 0},
        {"0.0.0.0", netplat::Family::kIpv4, "0.0.0.0", 0},
        {"::1", netplat::Family::kIpv6, "::1", 0},
        {"2001:DB8:0:0:0:0:0:1", netplat::Family::kIpv6, "2001:db8::1", 0},
        {"fe80::1%3", netplat::Family::kIpv6, "fe80::1%3", 3},
        // A mapped address is the IPv4 peer it stands for.
        {"::ffff:10.0.0.7", netplat::Family::kIpv4, "10.0.0.7", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        netplat::Address a;
        ASSERT_TRUE(netplat::ParseAddress(c.pszText, 8000, &a));
        EXPECT_EQ(a.family, c.family);
        EXPECT_EQ(a.nPort, 8000);
        EXPECT_EQ(a.nScope, c.nScope);
        EXPECT_EQ(netplat::AddressText(a), c.pszShown);
    }
    // Parsing takes a bare literal only. A name is not looked up, brackets and a port belong to
    // the endpoint form, a scope needs a number and an IPv6 address, 300 does not fit an octet,
    // and a trailing blank is not trimmed.
    for (const char* pszNot : {"", "localhost", "1.2.3", "300.1.1.1", "[::1]", "::1%", "1.2.3.4%1",
                               "::1 ", "1.2.3.4:80"}) {
        SCOPED_TRACE(pszNot);
        netplat::Address a;
        EXPECT_FALSE(netplat::ParseAddress(pszNot, 1, &a));
    }
}

TEST(AddressTest, EndpointsBracketIPv6AndTheMappedFormPrintsAsIPv4) {
    netplat::Address v4, v6;
    ASSERT_TRUE(netplat::ParseAddress("192.0.2.1", 80, &v4));
    ASSERT_TRUE(netplat::ParseAddress("::1", 65535, &v6));
    EXPECT_EQ(netplat::EndpointText(v4), "192.0.2.1:80");
    EXPECT_EQ(netplat::EndpointText(v6), "[::1]:65535");
    // The mapped address has the IPv6 family yet prints like the IPv4 one, so the text alone does
    // not tell which form a caller holds. ParseAddress goes the other way and reads a mapped
    // literal as IPv4.
    const netplat::Address mapped = netplat::AsIpv6(v4);
    EXPECT_EQ(mapped.family, netplat::Family::kIpv6);
    EXPECT_EQ(mapped.nPort, 80);
    EXPECT_EQ(netplat::AddressText(mapped), "192.0.2.1");
    EXPECT_EQ(netplat::AsIpv6(v6), v6);
    EXPECT_EQ(netplat::AddressText(netplat::Address{}), "");
}

// ---- dual-stack listening -------------------------------------------------------------------

TEST_F(SocketLibrary, ADualStackListenerAcceptsBothFamiliesAndShowsIPv4Plainly) {
    const netplat::Socket listen = netplat::StreamSocket(netplat::Family::kIpv6);
    ASSERT_NE(listen, netplat::kInvalidSocket);
    // This has to come before Bind: Linux refuses to change the IPv6-only option of a bound
    // socket.
    ASSERT_EQ(netplat::SetDualStack(listen), 0);
    ASSERT_EQ(netplat::Bind(listen, netplat::AnyAddress(netplat::Family::kIpv6, 0)), 0);
    ASSERT_EQ(netplat::Listen(listen, 4), 0);
    const int nPort = netplat::BoundPort(listen);
    ASSERT_GT(nPort, 0);
    struct Case {
        const char* pszPeer;
        netplat::Family family;
    };
    for (const Case& c :
         {Case{"127.0.0.1", netplat::Family::kIpv4}, Case{"::1", netplat::Family::kIpv6}}) {
        SCOPED_TRACE(c.pszPeer);
        // The connect completes before AcceptFrom is called because the system queues it in the
        // listener's backlog, so one thread can play both sides.
        CPeer peer = CPeer::ConnectIp(c.pszPeer, nPort);
        ASSERT_TRUE(peer.IsOpen());
        netplat::Address from;
        const netplat::Socket conn = netplat::AcceptFrom(listen, &from);
        ASSERT_NE(conn, netplat::kInvalidSocket);
        EXPECT_EQ(from.family, c.family);
        EXPECT_EQ(netplat::AddressText(from), c.pszPeer);
        EXPECT_EQ(from.nPort, peer.LocalPort());
        netplat::Address local, remote;
        ASSERT_EQ(netplat::LocalAddress(conn, &local), 0);
        ASSERT_EQ(netplat::RemoteAddress(conn, &remote), 0);
        // The listener is bound to the wildcard, but an accepted connection has the exact address
        // the peer dialled as its local end.
        EXPECT_EQ(netplat::AddressText(local), c.pszPeer);
        EXPECT_EQ(local.nPort, nPort);
        EXPECT_EQ(remote, from);
        EXPECT_EQ(netplat::CloseSocket(conn), 0);
    }
    EXPECT_EQ(netplat::CloseSocket(listen), 0);
}

// ---- the bounded connect --------------------------------------------------------------------

TEST_F(SocketLibrary, ABoundedConnectGetsThroughOrSaysWhyAtOnce) {
    CPlainListener server;
    ASSERT_TRUE(server.OpenOn("::1", 4));
    int nClosedPort = 0;
    {
        // This listener lives only for the block, which leaves the number of a port that nothing
        // listens on for the refused case.
        CPlainListener gone;
        ASSERT_TRUE(gone.OpenOn("127.0.0.1", 1));
        nClosedPort = gone.Port();
    }
    // A connect to this server neither completes nor is refused, so just the bound or the wake can
    // end the attempt.
    CSilentServer silent;
    ASSERT_TRUE(silent.Open());
    netplat::CAutoEvent wake("wake");
    struct Case {
        const char* pszName;
        const char* pszTo;
        int nPort;
        std::chrono::milliseconds bound;
        bool bWake;
        // 0 is connected, -1 is failed with the reason in LastError, -2 is ended by the wake.
        int nResult;
    };
    // The long bound in the refused case matters: an error other than the timeout then shows that
    // the refusal itself ended the call.
    const Case cases[] = {
        {"connected", "::1", server.Port(), kHang, false, 0},
        {"refused", "127.0.0.1", nClosedPort, kHang, false, -1},
        {"timed out", "127.0.0.1", silent.Port(), 100ms, false, -1},
        {"woken", "127.0.0.1", silent.Port(), kHang, true, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        netplat::Address to;
        ASSERT_TRUE(netplat::ParseAddress(c.pszTo, static_cast<std::uint16_t>(c.nPort), &to));
        const netplat::Socket s = netplat::StreamSocket(to.family);
        ASSERT_NE(s, netplat::kInvalidSocket);
        std::thread waker;
        if (c.bWake) {
            waker = std::thread([&] {
                // The delay lets the connect start waiting first, so that the wake normally
                // interrupts a wait in progress.
                std::this_thread::sleep_for(50ms);
                wake.Set();
            });
        }
        const int nResult = netplat::ConnectWithin(s, to, wake, c.bound);
        // Taken at once, since the calls below may overwrite the thread's error.
        const int nError = netplat::LastError();
        EXPECT_EQ(nResult, c.nResult) << netplat::ErrorText(nError);
        // Destroying a thread that is still joinable ends the program, so it is joined before the
        // loop body is left.
        if (waker.joinable()) {
            waker.join();
        }
        if (c.nResult == -1) {
            EXPECT_FALSE(netplat::ErrorText(nError).empty());
            // Of the failing cases only "timed out" has a bound shorter than kHang, so this picks
            // out the one that must report a timeout.
            if (c.bound < kHang) {
                EXPECT_EQ(nError, netplat::ErrorTimedOut());
            } else {
                EXPECT_NE(nError, netplat::ErrorTimedOut());
            }
        }
        if (c.nResult == 0) {
            CPeer accepted = server.Accept();
            EXPECT_TRUE(accepted.IsOpen());
            // A connect that got through must leave a usable stream, so two bytes are sent across
            // it.
            EXPECT_EQ(netplat::SendAvailable(s, "ok", 2), 2);
            EXPECT_EQ(accepted.ReadExactly(2), "ok");
        }
        if (c.bWake) {
            // ConnectWithin must leave the signal for its owner, like WaitReadable. TryWait
            // succeeds only if it is still set, and takes it.
            EXPECT_TRUE(wake.TryWait()) << "the wake was consumed";
        }
        EXPECT_EQ(netplat::CloseSocket(s), 0);
    }
}

// ---- datagrams ------------------------------------------------------------------------------

class DatagramTest : public SocketLibrary {
protected:
    void SetUp() override {
        SocketLibrary::SetUp();
        m_s = netplat::DatagramSocket(netplat::Family::kIpv6);
        ASSERT_NE(m_s, netplat::kInvalidSocket);
        ASSERT_EQ(netplat::SetDualStack(m_s), 0);
        ASSERT_EQ(netplat::Bind(m_s, netplat::AnyAddress(netplat::Family::kIpv6, 0)), 0);
        m_nPort = netplat::BoundPort(m_s);
        ASSERT_GT(m_nPort, 0);
    }
    void TearDown() override {
        // The socket is closed while the library is still up; the base class cleans up after it.
        EXPECT_EQ(netplat::CloseSocket(m_s), 0);
        SocketLibrary::TearDown();
    }

    // The next datagram within the hang bound.
    long Next(char* pBuffer, std::size_t nCapacity, netplat::Address* pFrom, bool* pTruncated,
              std::uint64_t* pDropped) {
        // Nobody sets this event, so the wait ends with a datagram or at the bound.
        netplat::CAutoEvent never("never");
        if (netplat::WaitReadable(m_s, never, kHang) != 1) {
            // A value of its own for a wait that found nothing, apart from the -2 that ReceiveFrom
            // gives on an empty queue.
            return -3;
        }
        return netplat::ReceiveFrom(m_s, pBuffer, nCapacity, pFrom, pTruncated, pDropped);
    }

    netplat::Socket m_s = netplat::kInvalidSocket;
    int m_nPort = 0;
};

TEST_F(DatagramTest, EachDatagramComesWithItsSourceAndALongOneIsCutAndSaidSo) {
    char buf[8] = {};
    netplat::Address from;
    // Both start with values the calls must visibly treat differently: the flag has to turn false
    // for a datagram that fits, while the 7 has to survive as long as CountDrops was not called.
    bool bTruncated = true;
    std::uint64_t nDropped = 7;
    // Nothing was sent yet, so the call must return at once with -2 and not block.
    EXPECT_EQ(netplat::ReceiveFrom(m_s, buf, sizeof buf, &from, &bTruncated, &nDropped), -2);
    for (const char* pszPeer : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(pszPeer);
        CDatagramPeer peer;
        ASSERT_TRUE(peer.Open(pszPeer));
        ASSERT_TRUE(peer.SendTo(pszPeer, m_nPort, "abc"));
        ASSERT_TRUE(peer.SendTo(pszPeer, m_nPort, "0123456789"));
        ASSERT_EQ(Next(buf, sizeof buf, &from, &bTruncated, &nDropped), 3);
        EXPECT_EQ(std::string(buf, 3), "abc");
        EXPECT_FALSE(bTruncated);
        EXPECT_EQ(netplat::AddressText(from), pszPeer);
        EXPECT_EQ(from.nPort, peer.Port());
        // Ten bytes meet room for four: the result is the 4 bytes stored, "0123", and the flag
        // tells of the cut.
        ASSERT_EQ(Next(buf, 4, &from, &bTruncated, &nDropped), 4);
        EXPECT_EQ(std::string(buf, 4), "0123");
        EXPECT_TRUE(bTruncated);
        // The cut-off "456789" is gone; it does not come back as a datagram of its own.
        EXPECT_EQ(netplat::ReceiveFrom(m_s, buf, sizeof buf, &from, &bTruncated, &nDropped), -2);

        // An IPv4 peer is reached through its mapped form from this socket.
        EXPECT_EQ(netplat::SendTo(m_s, netplat::AsIpv6(from), "back", 4), 4);
        CDatagramPeer::Datagram got;
        ASSERT_TRUE(peer.Receive(&got));
        EXPECT_EQ(got.data, "back");
        // The reply must carry the port the peer wrote to, which shows that it left from the same
        // socket.
        EXPECT_EQ(got.nPort, m_nPort);
    }
    EXPECT_EQ(nDropped, 7u) << "a count was reported without CountDrops";
}

TEST_F(DatagramTest, OneOverTheLimitIsRefusedAndBroadcastWaitsForItsOption) {
    CDatagramPeer peer;
    // Bound to the wildcard so that it also gets datagrams sent to the broadcast address below.
    ASSERT_TRUE(peer.Open("0.0.0.0"));
    netplat::Address to;
    ASSERT_TRUE(netplat::ParseAddress("127.0.0.1", static_cast<std::uint16_t>(peer.Port()), &to));
    // One byte above the IPv4 limit, the smallest size that must be refused.
    const std::string big(netplat::MaxDatagram(netplat::Family::kIpv4) + 1, 'b');
    EXPECT_EQ(netplat::SendTo(m_s, netplat::AsIpv6(to), big.data(), big.size()), -1);
    EXPECT_EQ(netplat::LastError(), netplat::ErrorMessageTooLarge());

    // The loopback network's broadcast address: nothing leaves the machine.
    netplat::Address all;
    ASSERT_TRUE(
        netplat::ParseAddress("127.255.255.255", static_cast<std::uint16_t>(peer.Port()), &all));
    // The same datagram is sent before and after SetBroadcast, so the option alone accounts for
    // the change from -1 to 1.
    EXPECT_EQ(netplat::SendTo(m_s, netplat::AsIpv6(all), "x", 1), -1);
    ASSERT_EQ(netplat::SetBroadcast(m_s, true), 0);
    EXPECT_EQ(netplat::SendTo(m_s, netplat::AsIpv6(all), "x", 1), 1);
    CDatagramPeer::Datagram got;
    ASSERT_TRUE(peer.Receive(&got));
    EXPECT_EQ(got.data, "x");
}

TEST_F(DatagramTest, TheSystemsDropsAreCountedWhereItTells) {
    if (!netplat::CountDrops(m_s)) {
        GTEST_SKIP() << "this system does not count a socket's drops";
    }
    // The burst is 200 times 256, or 51,200 bytes, far more than this small buffer holds, and
    // nothing reads until it is over. That forces the drops.
    SetBufferSize(FdOf(m_s), Buffer::kReceive, 4096);
    CDatagramPeer peer;
    ASSERT_TRUE(peer.Open("127.0.0.1"));
    int nSent = 0;
    for (int i = 0; i < 200; ++i) {
        // Only sends the system took are counted, so that the sum at the end comes out even.
        nSent += peer.SendTo("127.0.0.1", m_nPort, std::string(256, 'd')) ? 1 : 0;
    }
    char buf[512];
    netplat::Address from;
    bool bTruncated = false;
    std::uint64_t nDropped = 0;
    int nReceived = 0;
    // Takes whatever survived the burst; the empty queue's negative result ends the loop.
    while (netplat::ReceiveFrom(m_s, buf, sizeof buf, &from, &bTruncated, &nDropped) >= 0) {
        ++nReceived;
    }
    ASSERT_GT(nReceived, 0);
    // The count comes with the next datagram the system keeps.
    ASSERT_TRUE(peer.SendTo("127.0.0.1", m_nPort, "last"));
    ++nSent;
    ASSERT_EQ(Next(buf, sizeof buf, &from, &bTruncated, &nDropped), 4);
    ++nReceived;
    EXPECT_GT(nDropped, 0u);
    // Each datagram sent was either received or dropped: with 201 sent and 10 received, the count
    // has to be 191.
    EXPECT_EQ(static_cast<int>(nDropped) + nReceived, nSent);
}

// ---- name resolution ------------------------------------------------------------------------

TEST_F(SocketLibrary, NamesResolveToBothFamiliesIPv4FirstAndFailuresSayWhy) {
    const netplat::Resolution local = netplat::Resolve("localhost", 8000, true);
    ASSERT_EQ(local.nError, 0) << local.strReason;
    ASSERT_FALSE(local.addresses.empty());
    // Once an IPv6 address was seen, an IPv4 one fails the test. Neither family is required, since
    // a host may map localhost to just one.
    bool bSeenIpv6 = false;
    for (const netplat::Address& a : local.addresses) {
        EXPECT_EQ(a.nPort, 8000);
        EXPECT_FALSE(bSeenIpv6 && a.family == netplat::Family::kIpv4) << "IPv4 after IPv6";
        bSeenIpv6 = bSeenIpv6 || a.family == netplat::Family::kIpv6;
    }
    const netplat::Resolution literal = netplat::Resolve("::1", 1, false);
    ASSERT_EQ(literal.addresses.size(), 1u);
    EXPECT_EQ(netplat::AddressText(literal.addresses[0]), "::1");

    // The .invalid domain is reserved and does not resolve, so this failure does not depend on the
    // network.
    const netplat::Resolution none = netplat::Resolve("no-such-host.invalid", 1, true);
    EXPECT_NE(none.nError, 0);
    EXPECT_FALSE(none.strReason.empty());
    EXPECT_TRUE(none.addresses.empty());
}

TEST(AddressTest, ResolvedAddressesAreTriedIPv4FirstEachOnce) {
    // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    auto A = [](const char* pszText) {
        netplat::Address a;
        EXPECT_TRUE(netplat::ParseAddress(pszText, 80, &a));
        return a;
    };
    const struct {
        std::vector<const char*> given;
        std::vector<const char*> tried;
    } cases[] = {
        {{}, {}},
        {{"::1", "127.0.0.1"}, {"127.0.0.1", "::1"}},
        {{"::1", "10.0.0.2", "2001:db8::1", "10.0.0.1", "10.0.0.2", "::1"},
         {"10.0.0.2", "10.0.0.1", "::1", "2001:db8::1"}},
    };
    for (const auto& c : cases) {
        std::vector<netplat::Address> addresses;
        for (const char* psz : c.given) {
            addresses.push_back(A(psz));
        }
        netplat::OrderResolved(&addresses);
        std::vector<std::string> tried;
        for (const netplat::Address& a : addresses) {
            tried.push_back(netplat::AddressText(a));
        }
        EXPECT_EQ(tried, std::vector<std::string>(c.tried.begin(), c.tried.end()));
    }
}

TEST(ResolveJobTest, ReportsOnceOnItsWorkerAndNeverAfterAbandon) {
    std::atomic<int> nReports{0};
    std::atomic<bool> bOtherThread{false};
    // A plain object shared by two threads: the worker writes it before it raises nReports, and
    // the test reads it after seeing the count at 1, which orders the two.
    netplat::Resolution result;
    {
        netplat::CResolveJob job;
        const auto idOwner = std::this_thread::get_id();
        // Start strips the brackets before resolving; EndpointText below puts them back together
        // with the port. The callback's references stay valid because the job is destroyed, and so
        // abandoned, before the locals they name.
        ASSERT_TRUE(job.Start("[::1]", 7, true, [&](const netplat::Resolution& r) {
            result = r;
            bOtherThread.store(std::this_thread::get_id() != idOwner);
            nReports.fetch_add(1);
        }));
        ASSERT_TRUE(Eventually([&] { return nReports.load() == 1; }));
    }
    EXPECT_TRUE(bOtherThread.load());
    ASSERT_EQ(result.addresses.size(), 1u);
    EXPECT_EQ(netplat::EndpointText(result.addresses[0]), "[::1]:7");

    // Abandoned at once: a report either ran before Abandon returned or never comes.
    auto pReports = std::make_shared<std::atomic<int>>(0);
    int nAtAbandon = 0;
    {
        netplat::CResolveJob job;
        ASSERT_TRUE(job.Start("localhost", 1, true,
                              [pReports](const netplat::Resolution&) { pReports->fetch_add(1); }));
        job.Abandon();
        // Either 0 or 1, depending on whether the worker reported before Abandon took the lock.
        // Both are right; what counts is that the number stays the same.
        nAtAbandon = pReports->load();
    }
    // Gives the worker time to finish resolving, so that a late report would show up in the count.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(pReports->load(), nAtAbandon);
}

TEST(ResolveJobTest, AbandonWaitsForAReportAlreadyRunning) {
    netplat::CResolveJob job;
    std::atomic<bool> bEntered{false}, bRelease{false}, bFinished{false};
    ASSERT_TRUE(job.Start("127.0.0.1", 1, true, [&](const netplat::Resolution&) {
        bEntered.store(true);
        while (!bRelease.load()) {
            std::this_thread::sleep_for(1ms);
        }
        bFinished.store(true);
    }));
    // Once the callback has been entered, the worker has marked itself as reporting, which is the
    // state Abandon has to wait out.
    ASSERT_TRUE(Eventually([&] { return bEntered.load(); }));
    // The release must come from another thread because this one is blocked inside Abandon until
    // the callback returns.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        bRelease.store(true);
    });
    job.Abandon();
    // Set as the callback's last act, so it is true here only if Abandon outlasted the report. The
    // job's destructor abandons again, which does nothing by then.
    EXPECT_TRUE(bFinished.load());
    releaser.join();
}

}  // namespace
}  // namespace lt
