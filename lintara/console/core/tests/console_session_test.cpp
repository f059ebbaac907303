// console_session_test.cpp - the coordinator: clients that come and go with the selection,
// client information, and the traffic the parts count for the status line.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "lintara/testing/peer.h"
#include "resource_ids.h"
#include "send_text.h"
#include "session_fixture.h"
#include "tcpcustom.h"

namespace {

using lt::CPeer;

class ConsoleSessionTest : public StartedSessionFixture {};
class ConsoleSessionCountsTest : public SessionFixture {};

TEST_F(ConsoleSessionTest, InformationGivesTheConnectTimeToTheMillisecond) {
    ClientChange change;
    change.bAdd = true;
    change.nSerial = 77;
    change.address = "10.0.0.9";
    change.nPort = 5;
    change.nTimeMs = kFixedMs;
    m_session.OnClientChange(change);
    EXPECT_EQ(
        m_session.Roster().InfoText(0),
        "客户端：10.0.0.9:5\n连接时间：2026-12-24 21:05:09.007\n收到：0 块，0 字节\n发出：0 字节");
}

// The selection stays with the client it was on; when that one leaves none is selected, and
// 断开客户端 then asks for a pick instead of closing a neighbour.
TEST_F(ConsoleSessionTest, SelectionFollowsItsClientAndGoesWithIt) {
    const struct {
        std::optional<std::size_t> selected;
        std::size_t nLeaves;
        std::optional<std::size_t> after;
    } cases[] = {
        {1, 1, std::nullopt},
        {2, 2, std::nullopt},
        {0, 0, std::nullopt},
        {2, 0, 1},
        {0, 2, 0},
        {std::nullopt, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<ClientChange> changes(3);
        for (std::size_t i = 0; i < changes.size(); ++i) {
            changes[i].bAdd = true;
            changes[i].pClient = reinterpret_cast<CTcpCustom*>(&changes[i]);
            changes[i].nSerial = 1000 + i;
            changes[i].address = "127.0.0.1";
            m_session.OnClientChange(changes[i]);
        }
        ASSERT_EQ(m_session.Roster().Count(), 3u);
        m_view.m_selection[IDC_LIST_CLIENTS].clear();
        if (c.selected) {
            m_view.Select(IDC_LIST_CLIENTS, {*c.selected});
        }
        ClientChange gone = changes[c.nLeaves];
        gone.bAdd = false;
        m_session.OnClientChange(gone);
        const std::string strCase = std::to_string(c.selected.value_or(9)) + " selected, " +
                                    std::to_string(c.nLeaves) + " leaves";
        EXPECT_EQ(m_view.SelectedEntry(IDC_LIST_CLIENTS), c.after) << strCase;
        if (c.after) {
            EXPECT_EQ(m_session.Roster().Entry(*c.after).nSerial, 1000 + *c.selected) << strCase;
        } else {
            m_view.m_boxes.clear();
            m_session.OnButton(IDC_BTN_DISCONNECT);
            ASSERT_EQ(m_view.m_boxes.size(), 1u) << strCase;
            EXPECT_EQ(m_view.m_boxes[0].strText, "请选中一个连接") << strCase;
        }
        EXPECT_EQ(m_session.Roster().Count(), 2u) << strCase;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            ClientChange end = changes[i];
            end.bAdd = false;
            m_session.OnClientChange(end);
        }
        ASSERT_EQ(m_session.Roster().Count(), 0u);
    }
}

TEST_F(ConsoleSessionCountsTest, TrafficIsCountedPerChunkAndShownOnlyAtTheTick) {
    Init();
    m_view.m_text[IDC_EDIT_PORT] = "0";
    m_session.OnButton(IDC_BTN_LISTEN);
    ASSERT_TRUE(m_view.m_boxes.empty());
    const std::string strHead =
        "正在监听 0.0.0.0:" + std::to_string(m_session.Server().Listener().BoundPort());
    m_session.OnAutoReplyClicked(true);
    Chunk("hello");
    Chunk(std::string(1024, 'x'));
    // Each automatic reply fails (the chunks came from no connection): nothing is sent.
    const std::string strBefore = Shown();
    EXPECT_EQ(strBefore, strHead + "  |  客户端 0  |  接收 0 块 0 字节  |  发送 0 块 0 字节")
        << "the line was redrawn per chunk";
    m_session.OnStatusTick();
    EXPECT_EQ(Shown(), strHead + "  |  客户端 0  |  接收 2 块 1029 字节  |  发送 0 块 0 字节");
    m_view.RunLater();
    m_view.m_boxes.clear();

    // The sender's part comes last, when it has something to say.
    std::string strActivity;
    m_session.Status().SetActivitySource([&] { return strActivity; });
    strActivity = "定时发送：每 100 ms 发往全部客户端";
    m_session.OnStatusTick();
    EXPECT_EQ(Shown(), strHead + "  |  客户端 0  |  接收 2 块 1029 字节  |  发送 0 块 0 字节  |  " +
                           strActivity);
    strActivity.clear();
    m_session.OnStatusTick();
    EXPECT_EQ(Shown().find("定时发送"), std::string::npos);

    // A new 监听 counts from zero.
    m_session.OnButton(IDC_BTN_CLOSE);
    m_session.OnButton(IDC_BTN_LISTEN);
    EXPECT_NE(Shown().find("接收 0 块 0 字节"), std::string::npos) << Shown();
    m_session.OnButton(IDC_BTN_CLOSE);
}

TEST_F(ConsoleSessionCountsTest, SentBytesAreCountedForRealConnections) {
    Init();
    m_view.m_text[IDC_EDIT_PORT] = "0";
    m_session.OnButton(IDC_BTN_LISTEN);
    m_session.OnAutoReplyClicked(true);
    CPeer peer;
    ASSERT_TRUE(peer.Open(m_session.Server().Listener().BoundPort()));
    ASSERT_TRUE(peer.SendAll("ping"));
    ASSERT_TRUE(lt::Eventually([&] {
        m_view.Pass();
        return m_session.Roster().Count() == 1 && m_session.Recv().Rows().Count() == 1;
    }));
    EXPECT_EQ(peer.Receive(7), "recv ok");
    m_session.OnStatusTick();
    EXPECT_NE(Shown().find("客户端 1  |  接收 1 块 4 字节  |  发送 1 块 7 字节"), std::string::npos)
        << Shown();

    // Chunks of two clients in one pass: each client's replies come in order, whole, and are
    // counted per chunk.
    CPeer other;
    ASSERT_TRUE(other.Open(m_session.Server().Listener().BoundPort()));
    ASSERT_TRUE(lt::Eventually([&] {
        m_view.Pass();
        return m_session.Roster().Count() == 2;
    }));
    const ClientEntry first = m_session.Roster().Entry(0);
    const ClientEntry second = m_session.Roster().Entry(1);
    for (const ClientEntry* pFrom : {&first, &first, &first, &second, &first}) {
        CIngest::OnClientReceive(&m_session, pFrom->pClient, "x", 1);
    }
    m_view.Pass();
    EXPECT_EQ(peer.Receive(28), "recv okrecv okrecv okrecv ok");
    EXPECT_EQ(other.Receive(7), "recv ok");
    m_session.OnStatusTick();
    EXPECT_NE(Shown().find("客户端 2  |  接收 6 块 9 字节  |  发送 6 块 42 字节"),
              std::string::npos)
        << Shown();
    EXPECT_NE(m_session.Roster().InfoText(0).find("发出：35 字节"), std::string::npos)
        << m_session.Roster().InfoText(0);

    // A long reply many times over goes in bounded pieces, whole and in order; a shorter run
    // after it reuses what was built.
    std::string strLong(kMaxSendBytes, 'a');  // the longest the dialog takes
    strLong.back() = 'z';
    ASSERT_TRUE(m_session.Reply().SetReply(strLong));
    for (const ClientEntry* pFrom : {&first, &second, &first, &first, &first, &first}) {
        CIngest::OnClientReceive(&m_session, pFrom->pClient, "x", 1);
    }
    m_view.Pass();
    std::string strFive;
    for (int i = 0; i < 5; ++i) {
        strFive += strLong;
    }
    EXPECT_EQ(peer.Receive(strFive.size()), strFive);
    EXPECT_EQ(other.Receive(strLong.size()), strLong);
    m_session.OnStatusTick();
    EXPECT_NE(Shown().find("接收 12 块 15 字节  |  发送 12 块 98346 字节"), std::string::npos)
        << Shown();
    m_session.OnButton(IDC_BTN_CLOSE);
}

// The rest of a flood, and the status line, come on the console's timers: the front end is
// asked for nothing but its one call back.
TEST_F(ConsoleSessionTest, AFloodGoesOnOnTheBatchTimerAndTheStatusLineOnItsTick) {
    EXPECT_EQ(m_session.Timers().Period(kTimerStatus), CConsoleSession::kStatusTickMs);
    EXPECT_FALSE(m_session.Timers().IsRunning(kTimerBatch));
    CTcpCustom client;
    client.m_strAddress = L"10.0.0.2";
    for (int i = 0; i < 600; ++i) {
        CIngest::OnClientReceive(&m_session, &client, "x", 1);
    }
    // Rows that cost a tenth of a millisecond each spend a pass's budget in two takes.
    m_view.m_rowCost = std::chrono::microseconds(100);
    ASSERT_TRUE(m_view.Pass());
    EXPECT_EQ(m_session.Timers().Period(kTimerBatch), 0);
    EXPECT_EQ(m_view.m_nScheduledMs, 0) << "the rest after input and painting";
    for (int i = 0; i < 10 && m_session.Timers().IsRunning(kTimerBatch); ++i) {
        m_session.OnTimerDue();
        m_view.RunLater();
    }
    EXPECT_FALSE(m_session.Timers().IsRunning(kTimerBatch));
    EXPECT_EQ(m_session.Recv().Rows().RowCount(), 600u);
    EXPECT_GT(m_view.m_nScheduledMs, 0) << "only the status tick is left";

    m_session.Shutdown();
    EXPECT_EQ(m_view.m_nScheduledMs, -1) << "a timer outlived the session";
}

}  // namespace
