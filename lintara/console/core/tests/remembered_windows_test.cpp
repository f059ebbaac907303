// remembered_windows_test.cpp - the link windows across runs: a window starts from its kind's
// last options, one the operator closes is not reopened, the program's end keeps which were
// open unless told to forget, and nothing is touched without settings.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client_session.h"
#include "fake_link.h"
#include "fake_view.h"
#include "link_ids.h"
#include "remembered_windows.h"
#include "udp_session.h"

namespace {

using Kinds = std::vector<LinkKind>;
constexpr LinkKind kTcp = LinkKind::TcpClient;
constexpr LinkKind kUdp = LinkKind::Udp;

// A window of each kind: its view holds what the operator typed.
struct Windows {
    CFakeLinkView clientView;
    StreamLinkRecord stream;
    CClientSession client{clientView, [this] { return std::make_unique<CFakeStreamLink>(stream); }};
    CFakeLinkView udpView;
    DatagramLinkRecord datagram;
    CUdpSession udp{udpView, [this] { return std::make_unique<CFakeDatagramLink>(datagram); }};
};

TEST(RememberedWindows, AClosingWindowsOptionsStartTheNextOfItsKind) {
    CMapSettings settings;
    {
        Windows before;
        before.clientView.m_text[IDC_LINK_HOST] = "192.0.2.9";
        before.clientView.m_text[IDC_LINK_PORT] = "9001";
        before.udpView.m_text[IDC_LINK_LOCAL_PORT] = "7007";
        before.udpView.m_text[IDC_LINK_PORT] = "7008";
        CRememberedWindows remembered(&settings);
        remembered.Closing(kTcp, &before.client, nullptr, {1, 1});
        remembered.Closing(kUdp, nullptr, &before.udp, {0, 1});
    }
    Windows after;
    const CRememberedWindows remembered(&settings);
    remembered.Start(&after.client, nullptr);
    remembered.Start(nullptr, &after.udp);
    EXPECT_EQ(after.client.Options().strHost, "192.0.2.9");
    EXPECT_EQ(after.client.Options().strPort, "9001");
    EXPECT_EQ(after.udp.Options().strLocalPort, "7007");
    EXPECT_EQ(after.udp.Options().strPort, "7008");
}

TEST(RememberedWindows, OneClosedByTheOperatorIsNotReopened) {
    const struct {
        LinkKind closing;
        OpenLinkWindows open;  // counting the closing one
        Kinds reopened;
    } cases[] = {
        {kTcp, {2, 1}, {kTcp, kUdp}},
        {kUdp, {2, 1}, {kTcp, kTcp}},
        {kTcp, {1, 0}, {}},
        {kUdp, {0, 3}, {kUdp, kUdp}},
    };
    for (const auto& c : cases) {
        CMapSettings settings;
        Windows windows;
        CRememberedWindows remembered(&settings);
        remembered.Closing(c.closing, c.closing == kTcp ? &windows.client : nullptr,
                           c.closing == kUdp ? &windows.udp : nullptr, c.open);
        EXPECT_EQ(CRememberedWindows(&settings).ToReopen(), c.reopened)
            << "closing " << (c.closing == kTcp ? "tcp" : "udp") << " of " << c.open.nClients << "+"
            << c.open.nUdp;
        EXPECT_EQ(settings.m_nFlushes, 1) << "written at once: the program may not end cleanly";
    }
}

TEST(RememberedWindows, TheEndKeepsWhichWereOpenWhileEachClosesAndOnlyOnce) {
    CMapSettings settings;
    Windows windows;
    windows.clientView.m_text[IDC_LINK_HOST] = "198.51.100.4";
    CRememberedWindows remembered(&settings);
    ASSERT_TRUE(remembered.BeginEnd(true, {2, 1}));
    EXPECT_TRUE(remembered.Ending());
    EXPECT_FALSE(remembered.BeginEnd(true, {0, 0})) << "a second end while the first closes";
    // Closing as the program ends lowers no count; each window's options are still kept.
    remembered.Closing(kTcp, &windows.client, nullptr, {2, 1});
    remembered.Closing(kUdp, nullptr, &windows.udp, {1, 1});
    remembered.Closing(kTcp, &windows.client, nullptr, {1, 0});
    EXPECT_EQ(settings.m_nFlushes, 0);
    remembered.EndDone();
    EXPECT_EQ(settings.m_nFlushes, 1);

    const CRememberedWindows next(&settings);
    EXPECT_EQ(next.ToReopen(), (Kinds{kTcp, kTcp, kUdp}));
    Windows reopened;
    next.Start(&reopened.client, nullptr);
    EXPECT_EQ(reopened.client.Options().strHost, "198.51.100.4");
}

TEST(RememberedWindows, AnEndThatForgetsWritesNothingMore) {
    CMapSettings settings;
    Windows windows;
    CRememberedWindows(&settings).Closing(kUdp, nullptr, &windows.udp, {1, 2});
    const auto before = settings.m_values;
    const int nFlushes = settings.m_nFlushes;

    windows.clientView.m_text[IDC_LINK_HOST] = "203.0.113.1";
    CRememberedWindows remembered(&settings);
    ASSERT_TRUE(remembered.BeginEnd(false, {1, 1}));
    remembered.Closing(kTcp, &windows.client, nullptr, {1, 1});
    remembered.EndDone();
    EXPECT_EQ(settings.m_values, before);
    EXPECT_EQ(settings.m_nFlushes, nFlushes);
    EXPECT_EQ(CRememberedWindows(&settings).ToReopen(), (Kinds{kTcp, kUdp}));
}

TEST(RememberedWindows, WithoutSettingsWindowsStartFromTheDefaultsAndNoneReopens) {
    Windows windows;
    windows.clientView.m_text[IDC_LINK_HOST] = "typed before";
    CRememberedWindows remembered(nullptr);
    remembered.Start(&windows.client, nullptr);
    EXPECT_EQ(windows.client.Options().strHost, ClientOptions{}.strHost);
    EXPECT_TRUE(remembered.ToReopen().empty());
    remembered.Closing(kTcp, &windows.client, nullptr, {1, 0});
    EXPECT_TRUE(remembered.BeginEnd(true, {0, 0}));
    remembered.EndDone();
}

}  // namespace
