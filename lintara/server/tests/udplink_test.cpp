// udplink_test.cpp - the UDP link against real loopback peers of both families: sources, the
// port, broadcast, the size limit, a flood from many sources and Close during a report.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lintara/testing/peer.h"
#include "udplink.h"

namespace lt {
namespace {

struct Got {
    std::string strFrom;
    int nPort = 0;
    std::string data;
};

// The owner of a link in the tests: records each datagram; a report can be held, as a full
// queue of the console holds it, until released or until the link's stop event.
class CUdpOwner {
public:
    explicit CUdpOwner(CUdpLink& link) {
        link.m_pOwner = this;
        link.m_pfnOnReceive = [](void* p, CUdpLink* pLink, const netplat::Address& from,
                                 const char* pData, int n) {
            auto* pOwner = static_cast<CUdpOwner*>(p);
            {
                std::lock_guard<std::mutex> lock(pOwner->m_mtx);
                EXPECT_FALSE(pOwner->m_bLinkClosed) << "a callback after Close returned";
                pOwner->m_got.push_back(
                    {netplat::AddressText(from), from.nPort, std::string(pData, n)});
            }
            while (pOwner->m_bHold.load()) {
                pOwner->m_bHeldNow.store(true);
                if (pLink->StopEvent().WaitSignalled(10ms)) {
                    break;
                }
            }
        };
        link.m_pfnOnError = [](void* p, CUdpLink*, int nError) {
            auto* pOwner = static_cast<CUdpOwner*>(p);
            std::lock_guard<std::mutex> lock(pOwner->m_mtx);
            pOwner->m_nError = nError;
        };
    }

    std::vector<Got> Received() {
        std::lock_guard<std::mutex> lock(m_mtx);
        return m_got;
    }
    bool WaitCount(std::size_t n) {
        return Eventually([&] { return Received().size() >= n; });
    }
    void LinkClosed() {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bLinkClosed = true;
    }

    std::mutex m_mtx;
    std::vector<Got> m_got;
    int m_nError = 0;
    bool m_bLinkClosed = false;
    std::atomic<bool> m_bHold{false};
    std::atomic<bool> m_bHeldNow{false};
};

TEST(UdpLinkTest, ReportsEachDatagramWithItsSourceAndAnswersIt) {
    struct Case {
        const char* pszName;
        netplat::Family family;
        const char* pszPeer;
    };
    const Case cases[] = {
        {"ipv4 socket, ipv4 peer", netplat::Family::kIpv4, "127.0.0.1"},
        {"dual stack, ipv4 peer shown as ipv4", netplat::Family::kIpv6, "127.0.0.1"},
        {"dual stack, ipv6 peer", netplat::Family::kIpv6, "::1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CUdpLink link;
        CUdpOwner owner(link);
        ASSERT_EQ(link.Open(0, c.family), 1) << netplat::ErrorText(link.OpenError());
        ASSERT_GT(link.BoundPort(), 0);
        CDatagramPeer peer;
        ASSERT_TRUE(peer.Open(c.pszPeer));
        ASSERT_TRUE(peer.SendTo(c.pszPeer, link.BoundPort(), "one"));
        ASSERT_TRUE(peer.SendTo(c.pszPeer, link.BoundPort(), std::string()));
        ASSERT_TRUE(peer.SendTo(c.pszPeer, link.BoundPort(), std::string("t\0o", 3)));
        ASSERT_TRUE(owner.WaitCount(3));
        const std::vector<Got> got = owner.Received();
        EXPECT_EQ(got[0].data, "one");
        EXPECT_EQ(got[1].data, "");
        EXPECT_EQ(got[2].data, std::string("t\0o", 3));
        for (const Got& g : got) {
            EXPECT_EQ(g.strFrom, c.pszPeer);
            EXPECT_EQ(g.nPort, peer.Port());
        }
        EXPECT_EQ(link.Received(), 3u);

        // Answering the last sender: its address as reported.
        netplat::Address to;
        ASSERT_TRUE(
            netplat::ParseAddress(got[2].strFrom, static_cast<std::uint16_t>(got[2].nPort), &to));
        EXPECT_EQ(link.SendTo(to, "back", 4), 4);
        CDatagramPeer::Datagram answer;
        ASSERT_TRUE(peer.Receive(&answer));
        EXPECT_EQ(answer.data, "back");
        EXPECT_EQ(answer.nPort, link.BoundPort());
        link.Close();
        owner.LinkClosed();
        EXPECT_EQ(link.BoundPort(), 0);
        EXPECT_EQ(link.SendTo(to, "x", 1), -1);
    }
}

TEST(UdpLinkTest, APortHeldByAnotherSocketIsRefusedWithTheSystemsCode) {
    CUdpLink first;
    ASSERT_EQ(first.Open(0, netplat::Family::kIpv6), 1);
    for (netplat::Family family : {netplat::Family::kIpv4, netplat::Family::kIpv6}) {
        CUdpLink second;
        EXPECT_EQ(second.Open(static_cast<std::uint16_t>(first.BoundPort()), family), -3);
        EXPECT_EQ(second.OpenError(), kErrorAddressInUse);
    }
}

TEST(UdpLinkTest, ADatagramOverTheFamilysLimitIsRefusedAndOneAtItGoesWhole) {
    CUdpLink link;
    CUdpOwner owner(link);
    ASSERT_EQ(link.Open(0, netplat::Family::kIpv6), 1);
    for (const char* pszPeer : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(pszPeer);
        CDatagramPeer peer;
        ASSERT_TRUE(peer.Open(pszPeer));
        SetBufferSize(peer.Handle(), Buffer::kReceive, 1 << 20);
        netplat::Address to;
        ASSERT_TRUE(netplat::ParseAddress(pszPeer, static_cast<std::uint16_t>(peer.Port()), &to));
        const std::size_t nMax = netplat::MaxDatagram(to.family);
        const std::string big(nMax + 1, 'b');
        EXPECT_EQ(link.SendTo(to, big.data(), big.size()), -1);
        EXPECT_EQ(link.SendError(), netplat::ErrorMessageTooLarge());
        EXPECT_FALSE(netplat::ErrorText(link.SendError()).empty());
        EXPECT_EQ(link.SendTo(to, big.data(), nMax), static_cast<long>(nMax));
        CDatagramPeer::Datagram got;
        ASSERT_TRUE(peer.Receive(&got));
        EXPECT_EQ(got.data.size(), nMax);
    }
}

TEST(UdpLinkTest, BroadcastIsRefusedUntilAskedFor) {
    // The loopback network's broadcast address: nothing leaves the machine.
    CDatagramPeer listener;
    ASSERT_TRUE(listener.Open("0.0.0.0"));
    netplat::Address to;
    ASSERT_TRUE(
        netplat::ParseAddress("127.255.255.255", static_cast<std::uint16_t>(listener.Port()), &to));
    for (netplat::Family family : {netplat::Family::kIpv4, netplat::Family::kIpv6}) {
        CUdpLink link;
        ASSERT_EQ(link.Open(0, family), 1);
        EXPECT_EQ(link.SendTo(to, "off", 3), -1);
        EXPECT_NE(link.SendError(), 0);
        ASSERT_EQ(link.SetBroadcast(true), 0);
        EXPECT_EQ(link.SendTo(to, "on", 2), 2);
        CDatagramPeer::Datagram got;
        ASSERT_TRUE(listener.Receive(&got));
        EXPECT_EQ(got.data, "on");
        ASSERT_EQ(link.SetBroadcast(false), 0);
        EXPECT_EQ(link.SendTo(to, "off", 3), -1);
    }
}

TEST(UdpLinkTest, AFloodFromManySourcesIsBoundedByTheSystemAndCounted) {
    CUdpLink link;
    CUdpOwner owner(link);
    ASSERT_EQ(link.Open(0, netplat::Family::kIpv6), 1);
    // The owner holds the first report: everything after it waits in the socket's buffer,
    // and what does not fit is the system's to drop.
    owner.m_bHold.store(true);
    constexpr int kSources = 16;
    constexpr int kEach = 2000;
    std::vector<std::unique_ptr<CDatagramPeer>> peers;
    for (int i = 0; i < kSources; ++i) {
        peers.push_back(std::make_unique<CDatagramPeer>());
        ASSERT_TRUE(peers.back()->Open(i % 2 == 0 ? "127.0.0.1" : "::1"));
    }
    const std::string payload(512, 'f');
    long long nSent = 0;
    for (int n = 0; n < kEach; ++n) {
        for (int i = 0; i < kSources; ++i) {
            nSent += peers[i]->SendTo(i % 2 == 0 ? "127.0.0.1" : "::1", link.BoundPort(), payload)
                         ? 1
                         : 0;
        }
    }
    ASSERT_TRUE(Eventually([&] { return owner.m_bHeldNow.load(); }));
    owner.m_bHold.store(false);

    // Nothing starved: once the owner takes reports again, a fresh sender gets through (sent
    // again while the flood still fills the buffer and it is dropped).
    CDatagramPeer late;
    ASSERT_TRUE(late.Open("127.0.0.1"));
    ASSERT_TRUE(Eventually(
        [&] {
            // Looked at before the next is sent, so that none is still on its way at the end.
            const std::vector<Got> got = owner.Received();
            if (!got.empty() && got.back().data == "late") {
                return true;
            }
            nSent += late.SendTo("127.0.0.1", link.BoundPort(), "late") ? 1 : 0;
            return false;
        },
        kHang, 50ms));

    // Every datagram sent was reported or counted as dropped by the system; the socket's
    // buffer bounded what waited meanwhile. (The system's count comes with the next datagram
    // it keeps: the late one carries all of it.)
    EXPECT_EQ(owner.Received().size(), link.Received());
    if (link.SystemDropped() >= 0) {
        EXPECT_EQ(static_cast<long long>(link.Received()) + link.SystemDropped(), nSent);
        EXPECT_GT(link.SystemDropped(), 0) << "the buffer held the whole flood";
    }
    std::map<int, int> perSource;
    for (const Got& g : owner.Received()) {
        ++perSource[g.nPort];
    }
    EXPECT_GT(perSource.size(), 2u);
    link.Close();
    owner.LinkClosed();
}

TEST(UdpLinkTest, CloseWhileAReportWaitsForTheOwnerEndsTheWait) {
    CUdpLink link;
    CUdpOwner owner(link);
    ASSERT_EQ(link.Open(0, netplat::Family::kIpv4), 1);
    owner.m_bHold.store(true);
    CDatagramPeer peer;
    ASSERT_TRUE(peer.Open("127.0.0.1"));
    ASSERT_TRUE(peer.SendTo("127.0.0.1", link.BoundPort(), "held"));
    ASSERT_TRUE(Eventually([&] { return owner.m_bHeldNow.load(); }));
    link.Close();
    owner.LinkClosed();
    EXPECT_EQ(owner.m_nError, 0);
    // Open again on the same link: a fresh session.
    owner.m_bHold.store(false);
    ASSERT_EQ(link.Open(0, netplat::Family::kIpv4), 1);
    EXPECT_EQ(link.Received(), 0u);
    link.Close();
}

}  // namespace
}  // namespace lt
