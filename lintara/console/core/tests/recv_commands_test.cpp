// recv_commands_test.cpp - the receive list's commands: find with wrap, the views and their
// keys, the times shown, the bounds of the rows, recording and saving, following new lines.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "lintara/testing/files.h"
#include "lintara/testing/host_state.h"
#include "recv_view.h"
#include "resource_ids.h"
#include "session_fixture.h"

namespace {

const std::string kFrom = "来自： ";

class RecvCommandsTest : public StartedSessionFixture {};
class RecvFollowTest : public SessionFixture {};

TEST_F(RecvCommandsTest, FindWrapsRoundFromTheSelectionAndAMissLeavesIt) {
    for (const char* p : {"alpha", "beta\tx", "alphabet", "gamma"}) {
        Chunk("10.0.0.3", p);
    }
    for (std::size_t n : {0u, 2u, 0u}) {
        ASSERT_TRUE(m_session.Recv().FindNext("alpha"));
        EXPECT_EQ(m_view.SelectedEntries(IDC_LIST_RECV), std::vector<std::size_t>{n});
    }
    EXPECT_FALSE(m_session.Recv().FindNext("delta"));
    EXPECT_FALSE(m_session.Recv().FindNext(""));
    EXPECT_EQ(m_view.SelectedEntries(IDC_LIST_RECV), std::vector<std::size_t>{0});
    // What is shown is what is found: the tab as a blank, and the hex view's pairs.
    EXPECT_TRUE(m_session.Recv().FindNext("beta x"));
    m_session.RunCommand(ID_RECV_SHOW_HEX);
    ASSERT_TRUE(m_session.Recv().FindNext("67 61"));
    EXPECT_EQ(m_view.SelectedEntries(IDC_LIST_RECV), std::vector<std::size_t>{3});

    // The note of dropped rows is no line: it is never found, and the search wraps past it.
    m_session.RunCommand(ID_RECV_SHOW_HEX);
    m_session.Recv().Rows().Clear();
    m_session.Recv().Rows().SetLimits(1024, SIZE_MAX);
    for (int i = 0; i < 2048; ++i) {
        Chunk("10.0.0.4", "row " + std::to_string(i));
    }
    ASSERT_EQ(m_session.Recv().Rows().NoteEntries(), 1u);
    m_view.Select(IDC_LIST_RECV, {m_session.Recv().Rows().Count() - 1});
    ASSERT_TRUE(m_session.Recv().FindNext("row 1024"));
    EXPECT_EQ(m_view.SelectedEntries(IDC_LIST_RECV), std::vector<std::size_t>{1});
    EXPECT_FALSE(m_session.Recv().FindNext("已省略"));
}

TEST_F(RecvCommandsTest, ViewKeysRedrawTheRowsHeld) {
    Chunk("10.0.0.1", "A\x01", kFixedMs);
    const std::size_t nBefore = m_view.m_rowsChanged[IDC_LIST_RECV];
    ASSERT_TRUE(m_session.HandleKey('T', kModCtrl, false));
    EXPECT_GT(m_view.m_rowsChanged[IDC_LIST_RECV], nBefore) << "Ctrl+T left the rows as drawn";
    EXPECT_EQ(Row(0), "[21:05:09.007] " + kFrom + "10.0.0.1  A\x01");
    EXPECT_EQ(m_session.Recv().Rows().ShownText(0), "[21:05:09.007] " + kFrom + "10.0.0.1  A ");
    const std::size_t nAfterTime = m_view.m_rowsChanged[IDC_LIST_RECV];
    ASSERT_TRUE(m_session.HandleKey('H', kModCtrl, true)) << "Ctrl+H is no edit's key";
    EXPECT_GT(m_view.m_rowsChanged[IDC_LIST_RECV], nAfterTime);
    EXPECT_EQ(Row(0), "[21:05:09.007] " + kFrom + "10.0.0.1  41 01");

    // Copy and select-all stay the edit's own there.
    EXPECT_FALSE(m_session.HandleKey('A', kModCtrl, true));
    EXPECT_TRUE(m_view.SelectedEntries(IDC_LIST_RECV).empty());
    ASSERT_TRUE(m_session.HandleKey('A', kModCtrl, false));
    ASSERT_TRUE(m_session.HandleKey('C', kModCtrl, false));
    EXPECT_EQ(m_view.m_strClipboard, "[21:05:09.007] " + kFrom + "10.0.0.1  41 01\n");
    EXPECT_FALSE(m_session.HandleKey('T', kModCtrl | kModShift, false));
    EXPECT_FALSE(m_session.HandleKey('Q', kModCtrl, false));
}

TEST_F(RecvCommandsTest, TimesShowTheirMillisecondsInThreeDigits) {
    for (const auto& [nMs, strStamp, strDate] :
         {std::tuple{kFixedMs, "[21:05:09.007] ", "2026-12-24 21:05:09.007"},
          std::tuple{kFixedMs + 40, "[21:05:09.047] ", "2026-12-24 21:05:09.047"},
          std::tuple{kFixedMs + 993, "[21:05:10.000] ", "2026-12-24 21:05:10.000"}}) {
        EXPECT_EQ(TimeStamp(nMs), strStamp);
        EXPECT_EQ(DateTimeText(nMs), strDate);
    }
}

// The host's own time zone, not UTC's hour: east, west and half an hour off, across a day.
TEST_F(RecvCommandsTest, TimesAreTheHostsLocalTime) {
    const struct {
        const char* pszZone;
        const char* pszStamp;
        const char* pszDate;
    } cases[] = {
        {"CST-8", "[05:05:09.007] ", "2026-12-25 05:05:09.007"},
        {"EST5", "[16:05:09.007] ", "2026-12-24 16:05:09.007"},
        {"IST-5:30", "[02:35:09.007] ", "2026-12-25 02:35:09.007"},
    };
    // A process that cannot set its own zone (Windows) is run once in each zone instead.
    const auto* pLast = std::end(cases);
    for (const auto& c : cases) {
        if (lt::UseTimeZone(c.pszZone)) {
            pLast = &c;
            EXPECT_EQ(TimeStamp(kFixedMs), c.pszStamp) << c.pszZone;
            EXPECT_EQ(DateTimeText(kFixedMs), c.pszDate) << c.pszZone;
        }
    }
    if (pLast == std::end(cases)) {
        GTEST_SKIP() << "none of the zones could be set, nor is any the host's";
    }
    // 显示时间 and 连接时间 show it.
    m_session.RunCommand(ID_RECV_SHOW_TIME);
    Chunk("10.0.0.9", "x", kFixedMs);
    ClientChange change;
    change.bAdd = true;
    change.nSerial = 78;
    change.address = "10.0.0.9";
    change.nTimeMs = kFixedMs;
    m_session.OnClientChange(change);
    EXPECT_EQ(Row(0).rfind(pLast->pszStamp, 0), 0u) << Row(0);
    EXPECT_NE(m_session.Roster().InfoText(0).find(std::string("连接时间：") + pLast->pszDate),
              std::string::npos)
        << m_session.Roster().InfoText(0);
    lt::UseTimeZone("UTC0");
}

TEST_F(RecvCommandsTest, ReceiveListKeepsAMillionRowsAndAQuarterGibibyte) {
    CRowStore& rows = m_session.Recv().Rows();
    EXPECT_EQ(rows.MaxBytes(), std::size_t{256} << 20);
    for (int i = 0; i < 1000000; ++i) {
        rows.Append("r");
    }
    EXPECT_EQ(rows.DroppedCount(), 0u);
    rows.Append("r");
    EXPECT_EQ(rows.DroppedCount(), 1024u) << "the oldest block goes past a million rows";
    EXPECT_EQ(rows.RowCount(), 1000001u - 1024u);
    EXPECT_EQ(rows.Text(0), "（已省略最早的 1024 行）");
}

// Rows cost their bytes: blocks are not left with room they will never fill, whatever the
// sizes of the rows.
TEST_F(RecvCommandsTest, StoredRowsTakeLittleMoreThanTheirBytes) {
    constexpr int kRows = 10 * 1024 + 7;
    std::size_t nBytes = 0;
    for (int i = 0; i < kRows; ++i) {
        const std::string bytes(i % 2 == 0 ? 700 : 1300, 'k');
        Chunk("10.0.0.4", bytes);
        nBytes += EncodeRecvRecord(0, "10.0.0.4", bytes).size();
    }
    const CRowStore& rows = m_session.Recv().Rows();
    const std::size_t nStorage = rows.StorageBytes();
    EXPECT_GE(nStorage, nBytes);
    // The first block grows before any says what a block needs; the newest has the room of
    // a whole one.
    const std::size_t nBlock = nBytes / kRows * 1024;
    EXPECT_LE(nStorage, nBytes + 2 * nBlock + (64u << 10)) << nBytes << " bytes";
    EXPECT_EQ(rows.Record(1), EncodeRecvRecord(0, "10.0.0.4", std::string(1300, 'k')));
    EXPECT_FALSE(rows.Record(kRows).has_value());
}

TEST_F(RecvCommandsTest, RecordingKeepsWhatTheRowsDrop) {
    const std::filesystem::path dir = lt::MakeTempDir("lintara_core_log");
    ASSERT_FALSE(dir.empty());
    m_session.Recv().Rows().SetLimits(1024, SIZE_MAX);
    m_view.m_chosenFile = dir / "接收.txt";
    m_session.RunCommand(ID_RECV_TO_FILE);
    ASSERT_TRUE(m_session.Recv().IsRecording());
    std::string expected;
    for (int i = 0; i < 2100; ++i) {
        if (i == 2000) {
            m_session.RunCommand(ID_RECV_SHOW_HEX);  // the file follows the view of the moment
        }
        const std::string number = std::to_string(i);
        std::string bytes = "r";
        bytes += number;
        bytes += '\n';
        Chunk("10.0.0.1", bytes);
        expected += kFrom;
        expected += "10.0.0.1  ";
        if (i < 2000) {
            expected += 'r';
            expected += number;
            expected += ' ';  // the line break as a blank
        } else {
            expected += HexBytes(bytes);
        }
        expected += '\n';
    }
    EXPECT_EQ(m_session.Recv().Rows().DroppedCount(), 2048u);
    EXPECT_EQ(lt::ReadFile(dir / "接收.txt"), expected);
    m_session.RunCommand(ID_RECV_TO_FILE);
    EXPECT_FALSE(m_session.Recv().IsRecording());

    // The save holds the rows kept, as shown now, without the note.
    m_view.m_chosenFile = dir / "saved.txt";
    m_session.RunCommand(ID_RECV_SAVE);
    const std::string saved = lt::ReadFile(dir / "saved.txt");
    EXPECT_EQ(saved.substr(0, saved.find('\n')), kFrom + "10.0.0.1  72 32 30 34 38 0A");

    std::filesystem::remove_all(dir);
}

TEST_F(RecvCommandsTest, ARecordingThatCannotWriteIsToldOnceAfterTheHandler) {
    const auto refusing = lt::FileThatRefusesWrites();
    if (!refusing) {
        GTEST_SKIP() << "no file here refuses every write";
    }
    ASSERT_TRUE(m_session.Recv().StartRecording(refusing->path));
    Chunk("10.0.0.1", "a");
    Chunk("10.0.0.1", "b");
    EXPECT_FALSE(m_session.Recv().IsRecording());
    EXPECT_TRUE(m_view.m_boxes.empty()) << "a box inside the handler";
    m_view.RunLater();
    ASSERT_EQ(m_view.m_boxes.size(), 1u);
    EXPECT_EQ(m_view.m_boxes[0].strText,
              "接收转向文件失败：" + refusing->strError + "\n" + refusing->path.string());
}

TEST_F(RecvFollowTest, NewLinesAreFollowedOnlyWhileTheEndIsInViewAndNothingIsSelected) {
    Init();
    const struct {
        ListViewState state;
        bool bFollows;
    } cases[] = {
        {{0, 0, 10, false}, true},     // empty
        {{4, 0, 10, false}, true},     // every row fits
        {{10, 0, 10, false}, true},    // the rows fill the view exactly
        {{11, 0, 10, false}, false},   // one row below the view
        {{30, 20, 10, false}, true},   // scrolled to the bottom
        {{30, 19, 10, false}, false},  // scrolled up by one
        {{30, 20, 10, true}, false},   // a line selected at the bottom
        {{10, 0, 10, true}, false},   {{30, 5, 10, true}, false},
    };
    for (const auto& c : cases) {
        m_view.m_recvState = c.state;
        const std::size_t nBefore = m_view.m_nFollows;
        Chunk("line");
        EXPECT_EQ(m_view.m_nFollows - nBefore, c.bFollows ? 1u : 0u)
            << c.state.nCount << " rows from " << c.state.nTop << ", " << c.state.nWholeRows
            << " in view, selection " << c.state.bSelection;
    }
}

}  // namespace
