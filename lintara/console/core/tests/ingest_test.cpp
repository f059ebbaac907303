// ingest_test.cpp - the listener's reports on their way to the owner's thread: each connection
// its own entry, the batches a pass takes from the queue.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "session_fixture.h"
#include "tcpcustom.h"

namespace {

class IngestTest : public StartedSessionFixture {};

TEST_F(IngestTest, ClientsOfOneHostKeepTheirOwnEntriesAndCounts) {
    CTcpCustom first, second;
    first.m_strAddress = second.m_strAddress = L"10.0.0.5";
    first.m_nPort = 40001;
    second.m_nPort = 40002;
    CIngest::OnClientConnect(&m_session, &first);
    CIngest::OnClientConnect(&m_session, &second);
    CIngest::OnClientReceive(&m_session, &first, "abc", 3);
    CIngest::OnClientReceive(&m_session, &first, "de", 2);
    CIngest::OnClientReceive(&m_session, &second, "z", 1);
    EXPECT_FALSE(m_view.Pass());
    ASSERT_EQ(m_session.Roster().Count(), 2u);

    // The second leaves first: the first keeps its entry and what it did.
    CIngest::OnClientDisconnect(&m_session, &second);
    m_view.Pass();
    ASSERT_EQ(m_session.Roster().Count(), 1u);
    EXPECT_EQ(m_session.Roster().Entry(0).nSerial, first.m_nSerial);
    m_view.Select(IDC_LIST_CLIENTS, {0});
    m_session.RunCommand(ID_CLIENT_INFO);
    ASSERT_EQ(m_view.m_boxes.size(), 1u);
    const std::string strInfo = m_view.m_boxes[0].strText;
    EXPECT_EQ(m_view.m_boxes[0].kind, BoxKind::Plain);
    EXPECT_EQ(strInfo.substr(0, strInfo.find('\n')), "客户端：10.0.0.5:40001");
    EXPECT_EQ(strInfo.substr(strInfo.find("\n收到")), "\n收到：2 块，5 字节\n发出：0 字节");
    EXPECT_EQ(m_session.Roster().Rows().Text(0), "10.0.0.5") << "the list shows the address alone";

    // A report of a connection that is not listed removes nothing.
    CIngest::OnClientDisconnect(&m_session, &second);
    m_view.Pass();
    EXPECT_EQ(m_session.Roster().Count(), 1u);
}

TEST_F(IngestTest, OnePassTakesAtMost256Chunks) {
    CTcpCustom client;
    client.m_strAddress = L"10.0.0.2";
    for (int i = 0; i < 1000; ++i) {
        CIngest::OnClientReceive(&m_session, &client, "x", 1);
    }
    EXPECT_EQ(m_view.m_nWakes.load(), 1) << "one wake for an idle queue";
    // The clock stands still: the pass's budget is never spent.
    EXPECT_TRUE(m_view.Pass());
    EXPECT_EQ(m_session.Recv().Rows().RowCount(), 256u);
    int nPasses = 1;
    for (bool bMore = true; bMore; ++nPasses) {
        bMore = m_view.Pass();
    }
    EXPECT_EQ(m_session.Recv().Rows().RowCount(), 1000u);
    EXPECT_EQ(nPasses, 4);
}

TEST_F(IngestTest, APassEndsAfterItsFewMilliseconds) {
    CTcpCustom client;
    client.m_strAddress = L"10.0.0.2";
    for (int i = 0; i < 256; ++i) {
        CIngest::OnClientReceive(&m_session, &client, "x", 1);
    }
    // Each line costs a millisecond to draw: the budget is spent within the first take.
    m_view.m_rowCost = std::chrono::milliseconds(1);
    EXPECT_TRUE(m_view.Pass());
    EXPECT_EQ(m_session.Recv().Rows().RowCount(), 64u);
    // A tenth of one: 80 lines spend it, the next take of 64 is the pass's last.
    m_view.m_rowCost = std::chrono::microseconds(100);
    EXPECT_TRUE(m_view.Pass());
    EXPECT_EQ(m_session.Recv().Rows().RowCount(), 64u + 128u);
}

}  // namespace
