// ingest_test.cpp - the listener's reports on their way to the owner's thread: each connection
// its own entry, the batches a pass takes from the queue.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "session_fixture.h"
#include "tcpcustom.h"

namespace {

class IngestTest : public StartedSessionFixture {};

const std::string kFrom = "来自： ";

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

// However many chunks wait, a pass ends by its clock or once it has taken what the queue holds
// before its receivers wait; a count of chunks ends none.
TEST_F(IngestTest, APassEndsByTimeOrBytesNeverByCount) {
    CTcpCustom client;
    client.m_strAddress = L"10.0.0.2";
    for (int i = 0; i < 1000; ++i) {
        CIngest::OnClientReceive(&m_session, &client, "x", 1);
    }
    EXPECT_EQ(m_view.m_nWakes.load(), 1) << "one wake for an idle queue";
    // The clock stands still: the pass's budget is never spent.
    EXPECT_FALSE(m_view.Pass());
    EXPECT_EQ(m_session.Recv().Rows().RowCount(), 1000u);

    const std::string kilo(1024, 'k');
    for (int i = 0; i < 6000; ++i) {
        CIngest::OnClientReceive(&m_session, &client, kilo.data(), 1024);
    }
    RecvChunk sample;
    sample.address = "10.0.0.2";
    sample.bytes = kilo;
    const std::size_t nCost = CRecvQueue::Cost(sample);
    EXPECT_TRUE(m_view.Pass());
    const std::size_t nTaken = m_session.Recv().Rows().RowCount() - 1000;
    // Whole takes of 64: the one that crosses the bound is the last.
    EXPECT_GE(nTaken * nCost, CRecvQueue::kMaxPendingBytes);
    EXPECT_LT((nTaken - 64) * nCost, CRecvQueue::kMaxPendingBytes);
    EXPECT_FALSE(m_view.Pass());
    EXPECT_EQ(m_session.Recv().Rows().RowCount(), 7000u);
}

// Across passes and dropped blocks: every chunk is a row or counted as dropped, in arrival
// order; the list hears of its rows and whether to follow once a pass, not once a chunk; a
// new view redraws every row kept.
TEST_F(IngestTest, PassesKeepEveryChunkInOrderAndTellTheListOnceEach) {
    CTcpCustom client;
    client.m_strAddress = L"10.0.0.3";
    m_session.Recv().Rows().SetLimits(2048, SIZE_MAX);
    const auto bytesOf = [](int i) {
        std::string bytes(300, '.');
        const std::string strHead = "chunk " + std::to_string(i);
        bytes.replace(0, strHead.size(), strHead);
        return bytes;
    };
    constexpr int kChunks = 5000;
    int nPushed = 0;
    int nPasses = 0;
    const std::size_t nChangesBefore = m_view.m_rowsChanged[IDC_LIST_RECV];
    const std::size_t nFollowsBefore = m_view.m_nFollows;
    // A row costs 20 us: a pass takes 448 rows (7 takes of 64); chunks keep coming between
    // passes.
    m_view.m_rowCost = std::chrono::microseconds(20);
    for (bool bMore = true; bMore || nPushed < kChunks; ++nPasses) {
        for (int i = 0; i < 700 && nPushed < kChunks; ++i, ++nPushed) {
            const std::string bytes = bytesOf(nPushed);
            CIngest::OnClientReceive(&m_session, &client, bytes.data(),
                                     static_cast<int>(bytes.size()));
        }
        bMore = m_view.Pass();
    }
    const CRowStore& rows = m_session.Recv().Rows();
    ASSERT_EQ(rows.RowCount() + rows.DroppedCount(), static_cast<std::uint64_t>(kChunks));
    EXPECT_GT(rows.DroppedCount(), 0u);
    EXPECT_GT(nPasses, kChunks / 448);
    EXPECT_EQ(m_view.m_rowsChanged[IDC_LIST_RECV] - nChangesBefore,
              static_cast<std::size_t>(nPasses));
    EXPECT_EQ(m_view.m_nFollows - nFollowsBefore, static_cast<std::size_t>(nPasses));
    const auto first = static_cast<int>(rows.DroppedCount());
    for (std::size_t n = rows.NoteEntries(); n < rows.Count(); ++n) {
        const int i = first + static_cast<int>(n - rows.NoteEntries());
        ASSERT_EQ(rows.Text(n), kFrom + "10.0.0.3  " + bytesOf(i)) << "entry " << n;
    }

    // With a line selected the new rows leave the view where it is.
    m_view.m_recvState.bSelection = true;
    const std::string bytes = bytesOf(kChunks);
    CIngest::OnClientReceive(&m_session, &client, bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_FALSE(m_view.Pass());
    EXPECT_EQ(m_view.m_nFollows - nFollowsBefore, static_cast<std::size_t>(nPasses));

    m_session.RunCommand(ID_RECV_SHOW_HEX);
    for (std::size_t n = rows.NoteEntries(); n < rows.Count(); ++n) {
        const int i = first + static_cast<int>(n - rows.NoteEntries());
        ASSERT_EQ(rows.Text(n), kFrom + "10.0.0.3  " + HexBytes(bytesOf(i))) << "entry " << n;
    }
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
