// server_control_test.cpp - 监听 and its status against a real listener, and 断开 of the
// selected connection when two clients of one host are listed.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "lintara/testing/peer.h"
#include "resource_ids.h"
#include "session_fixture.h"
#include "tcpcustom.h"

namespace {

using lt::CPeer;

class ServerControlTest : public SessionFixture {};
class ServerDisconnectTest : public StartedSessionFixture {};

TEST_F(ServerControlTest, StatusLineNamesThePortTheListenerBound) {
    Init();
    EXPECT_EQ(Shown(), "未监听");
    const int nSpare = lt::FreePort();
    const struct {
        std::string strTyped;
        int nExpected;  // 0: the system's pick
    } cases[] = {{"0", 0}, {std::to_string(65536 + nSpare), nSpare}, {"99999", 34463}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strTyped);
        m_view.m_text[IDC_EDIT_PORT] = c.strTyped;
        m_session.OnButton(IDC_BTN_LISTEN);
        if (!m_view.m_boxes.empty() && c.nExpected == 34463) {
            // Another program holds it: the reason is shown then, which the next test covers.
            m_view.m_boxes.clear();
            continue;
        }
        ASSERT_TRUE(m_view.m_boxes.empty()) << m_view.m_boxes.front().strText;
        const int nBound = m_session.Server().Listener().BoundPort();
        ASSERT_GT(nBound, 0);
        if (c.nExpected != 0) {
            EXPECT_EQ(nBound, c.nExpected);
        }
        EXPECT_EQ(Shown().rfind("正在监听 0.0.0.0:" + std::to_string(nBound) + "  |  客户端 0", 0),
                  0u)
            << Shown();
        CPeer peer;
        EXPECT_TRUE(peer.Open(nBound)) << "nothing listens on the port the line names";
        m_session.OnButton(IDC_BTN_CLOSE);
        EXPECT_EQ(Shown(), "未监听");
    }
}

TEST_F(ServerControlTest, FailedListenShowsTheSystemsReasonBesideTheUnchangedBox) {
    Init();
    CTcpListener holder;
    holder.m_nPort = 0;
    ASSERT_EQ(holder.Open(), 1);
    const int nPort = holder.BoundPort();
    m_view.m_text[IDC_EDIT_PORT] = std::to_string(nPort);
    m_session.OnButton(IDC_BTN_LISTEN);
    ASSERT_EQ(m_view.m_boxes.size(), 1u);
    EXPECT_EQ(m_view.m_boxes[0].strText, "监听失败");
    EXPECT_EQ(Shown(), "未监听（端口 " + std::to_string(nPort) + " 监听失败：" +
                           netplat::ErrorText(lt::kErrorInUse) + "）");
    // Once the port is free, the next 监听 says so.
    holder.Close(1, L"");
    m_session.OnButton(IDC_BTN_LISTEN);
    EXPECT_EQ(Shown().rfind("正在监听 0.0.0.0:" + std::to_string(nPort), 0), 0u) << Shown();
    m_session.OnButton(IDC_BTN_CLOSE);
}

// A button that is disabled while it has the focus hands the focus on first; one that is
// enabled, or disabled without the focus, leaves the focus where it is.
TEST_F(ServerControlTest, TheFocusLeavesAButtonBeforeItIsDisabled) {
    Init();
    m_view.m_text[IDC_EDIT_PORT] = "0";
    m_view.m_nFocus = IDC_BTN_LISTEN;
    m_session.OnButton(IDC_BTN_LISTEN);
    ASSERT_TRUE(m_view.m_boxes.empty());
    EXPECT_FALSE(m_view.m_enabled[IDC_BTN_LISTEN]);
    EXPECT_EQ(m_view.m_nFocus, CFakeView::kFocusMovedOn);
    EXPECT_EQ(m_view.m_nFocusMoves, 1);

    m_view.m_nFocus = IDC_EDIT_PORT;
    m_session.OnButton(IDC_BTN_CLOSE);
    EXPECT_FALSE(m_view.m_enabled[IDC_BTN_CLOSE]);
    EXPECT_EQ(m_view.m_nFocus, IDC_EDIT_PORT) << "the focus moved off a control it was not on";
    EXPECT_EQ(m_view.m_nFocusMoves, 1);
}

TEST_F(ServerDisconnectTest, TwoClientsOfOneHostEachDisconnectAsSelected) {
    std::unique_ptr<CPeer> clients[3];
    int nPort = 0;
    for (int nTry = 0; nTry < 5 && nPort == 0; ++nTry) {
        m_view.m_text[IDC_EDIT_PORT] = std::to_string(lt::FreePort());
        m_session.OnButton(IDC_BTN_LISTEN);
        if (m_view.m_boxes.empty()) {
            nPort = static_cast<int>(m_session.Server().Port());
        }
        m_view.m_boxes.clear();
    }
    ASSERT_NE(nPort, 0);
    EXPECT_FALSE(m_view.m_enabled[IDC_BTN_LISTEN]);
    for (auto& p : clients) {
        p = std::make_unique<CPeer>();
        ASSERT_TRUE(p->Open(nPort));
        const std::size_t nWanted = static_cast<std::size_t>(&p - clients) + 1;
        ASSERT_TRUE(lt::Eventually([&] {
            m_view.Pass();
            return m_session.Roster().Count() == nWanted;
        }));
    }
    EXPECT_TRUE(m_view.m_enabled[IDC_BTN_DISCONNECT]);

    // The second of three equal entries, then the first: each time the one selected goes.
    m_view.Select(IDC_LIST_CLIENTS, {1});
    m_session.OnButton(IDC_BTN_DISCONNECT);
    EXPECT_TRUE(clients[1]->SeesClose());
    m_view.Pass();
    ASSERT_EQ(m_session.Roster().Count(), 2u);
    m_view.Select(IDC_LIST_CLIENTS, {0});
    m_session.RunCommand(ID_CLIENT_DISCONNECT);
    EXPECT_TRUE(clients[0]->SeesClose());
    m_view.Pass();
    ASSERT_EQ(m_session.Roster().Count(), 1u);
    EXPECT_TRUE(m_view.m_boxes.empty());

    // The one left is still served.
    m_session.OnAutoReplyClicked(true);
    ASSERT_TRUE(clients[2]->SendAll("ping"));
    std::string got;
    ASSERT_TRUE(lt::Eventually([&] {
        m_view.Pass();
        got += clients[2]->Receive(7 - got.size(), 0);
        return got.size() >= 7;
    }));
    EXPECT_EQ(got, "recv ok");

    // A selected entry whose connection the listener does not have: nothing happens.
    ClientChange stranger;
    stranger.bAdd = true;
    stranger.pClient = reinterpret_cast<CTcpCustom*>(&stranger);
    stranger.nSerial = ~std::uint64_t{0};
    stranger.address = "127.0.0.1";
    m_session.OnClientChange(stranger);
    m_view.Select(IDC_LIST_CLIENTS, {1});
    m_session.OnButton(IDC_BTN_DISCONNECT);
    m_view.Pass();
    EXPECT_EQ(m_session.Roster().Count(), 2u);
    EXPECT_TRUE(m_view.m_boxes.empty());
}

}  // namespace
