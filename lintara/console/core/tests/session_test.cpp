// session_test.cpp - the console session without a window: the receive list's find and views,
// the send dialog's texts, client information, boxes that wait for a modal loop, the batches
// against the queue, the bounds, and Disconnect against a real listener.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "console_session.h"
#include "fake_view.h"
#include "lintara/testing/files.h"
#include "lintara/testing/peer.h"
#include "recv_view.h"
#include "resource_ids.h"
#include "tcpcustom.h"

namespace {

using lt::CPeer;

// A list row reads as this prefix, the address, two blanks, then the bytes, so a test can build a
// whole expected row from it.
const std::string kFrom = "来自： ";

// 2026-12-24 21:05:09 UTC and 7 ms: a clock below 100 ms shows whether the field is padded.
constexpr std::int64_t kFixedMs = 1798146309007;

class SessionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("TZ", "UTC0", 1);
        tzset();
    }
    void SetUp() override {
        m_view.m_pSession = &m_session;
        m_session.SetClock([this] { return m_view.Now(); });
        m_session.Init();
    }

    // A chunk as the queue hands it over.
    void Chunk(const std::string& address, const std::string& bytes, std::int64_t nTimeMs = 0) {
        // HandleChunk is called straight away, past the queue: no wake and no Pass are needed, and
        // no client stands behind the address, so an automatic reply to such a chunk fails.
        RecvChunk chunk;
        chunk.address = address;
        chunk.bytes = bytes;
        chunk.nTimeMs = nTimeMs;
        m_session.HandleChunk(chunk);
    }
    // Text keeps control bytes as they came; ShownText, used where drawing matters, turns them
    // into blanks.
    std::string Row(std::size_t n) { return m_session.RecvRows().Text(n); }

    CFakeView m_view;
    CConsoleSession m_session{m_view};
};

// ---------------------------------------------------------------------------------------------
// The receive list

TEST_F(SessionTest, FindWrapsRoundFromTheSelectionAndAMissLeavesIt) {
    // The rows land at entries 0 to 3; only 0 and 2 contain "alpha".
    for (const char* p : {"alpha", "beta\tx", "alphabet", "gamma"}) {
        Chunk("10.0.0.3", p);
    }
    // With nothing selected the search hits entry 0, then goes on after the selected entry to 2,
    // and from there runs past "gamma" and wraps to 0.
    for (std::size_t n : {0u, 2u, 0u}) {
        ASSERT_TRUE(m_session.FindNext("alpha"));
        EXPECT_EQ(m_view.SelectedEntries(IDC_LIST_RECV), std::vector<std::size_t>{n});
    }
    // Neither a text that no row holds nor an empty one may count as a hit, and entry 0 must stay
    // selected after both.
    EXPECT_FALSE(m_session.FindNext("delta"));
    EXPECT_FALSE(m_session.FindNext(""));
    EXPECT_EQ(m_view.SelectedEntries(IDC_LIST_RECV), std::vector<std::size_t>{0});
    // What is shown is what is found: the tab as a blank, and the hex view's pairs.
    EXPECT_TRUE(m_session.FindNext("beta x"));
    // The command is a toggle. In hex "gamma" reads 67 61 6D 6D 61, and no other row contains the
    // pair 67 61.
    m_session.RunCommand(ID_RECV_SHOW_HEX);
    ASSERT_TRUE(m_session.FindNext("67 61"));
    EXPECT_EQ(m_view.SelectedEntries(IDC_LIST_RECV), std::vector<std::size_t>{3});

    // The note of dropped rows is no line: it is never found, and the search wraps past it.
    m_session.RunCommand(ID_RECV_SHOW_HEX);
    m_session.RecvRows().Clear();
    // A limit of 1024 rows, with SIZE_MAX taking the byte limit out of play. 2048 rows then leave
    // rows 1024 to 2047 behind one note at entry 0, so "row 1024" sits at entry 1.
    m_session.RecvRows().SetLimits(1024, SIZE_MAX);
    for (int i = 0; i < 2048; ++i) {
        Chunk("10.0.0.4", "row " + std::to_string(i));
    }
    ASSERT_EQ(m_session.RecvRows().NoteEntries(), 1u);
    // From the last entry the search has to wrap at once, and the note is the first entry it
    // meets.
    m_view.Select(IDC_LIST_RECV, {m_session.RecvRows().Count() - 1});
    ASSERT_TRUE(m_session.FindNext("row 1024"));
    EXPECT_EQ(m_view.SelectedEntries(IDC_LIST_RECV), std::vector<std::size_t>{1});
    // The word stands in the note's text and in no row, so a hit could only come from the note.
    EXPECT_FALSE(m_session.FindNext("已省略"));
}

TEST_F(SessionTest, ViewKeysRedrawTheRowsHeld) {
    Chunk("10.0.0.1", "A\x01", kFixedMs);
    const std::size_t nBefore = m_view.m_rowsChanged[IDC_LIST_RECV];
    // The last argument tells whether an edit has the focus. Rows already held must be announced
    // as changed, since their text now starts with a time.
    ASSERT_TRUE(m_session.HandleKey('T', kModCtrl, false));
    EXPECT_GT(m_view.m_rowsChanged[IDC_LIST_RECV], nBefore) << "Ctrl+T left the rows as drawn";
    // The byte 0x01 survives in Text, while the next check wants a blank in its place in
    // ShownText.
    EXPECT_EQ(Row(0), "[21:05:09.007] " + kFrom + "10.0.0.1  A\x01");
    EXPECT_EQ(m_session.RecvRows().ShownText(0), "[21:05:09.007] " + kFrom + "10.0.0.1  A ");
    const std::size_t nAfterTime = m_view.m_rowsChanged[IDC_LIST_RECV];
    ASSERT_TRUE(m_session.HandleKey('H', kModCtrl, true)) << "Ctrl+H is no edit's key";
    EXPECT_GT(m_view.m_rowsChanged[IDC_LIST_RECV], nAfterTime);
    EXPECT_EQ(Row(0), "[21:05:09.007] " + kFrom + "10.0.0.1  41 01");

    // Copy and select-all stay the edit's own there.
    EXPECT_FALSE(m_session.HandleKey('A', kModCtrl, true));
    EXPECT_TRUE(m_view.SelectedEntries(IDC_LIST_RECV).empty());
    // Outside an edit the same keys belong to the list: select all, then copy. The clipboard text
    // ends each row with a line break.
    ASSERT_TRUE(m_session.HandleKey('A', kModCtrl, false));
    ASSERT_TRUE(m_session.HandleKey('C', kModCtrl, false));
    EXPECT_EQ(m_view.m_strClipboard, "[21:05:09.007] " + kFrom + "10.0.0.1  41 01\n");
    // Modifiers must match exactly, so Ctrl+Shift+T is not Ctrl+T. A key without a command returns
    // false and is left to others.
    EXPECT_FALSE(m_session.HandleKey('T', kModCtrl | kModShift, false));
    EXPECT_FALSE(m_session.HandleKey('Q', kModCtrl, false));
}

TEST_F(SessionTest, TimesShowTheirMillisecondsInThreeDigits) {
    // The milliseconds run from 7 to 47 to 1000: two leading zeros, one, and a carry into the next
    // second that shows 000.
    for (const auto& [nMs, strStamp, strDate] :
         {std::tuple{kFixedMs, "[21:05:09.007] ", "2026-12-24 21:05:09.007"},
          std::tuple{kFixedMs + 40, "[21:05:09.047] ", "2026-12-24 21:05:09.047"},
          std::tuple{kFixedMs + 993, "[21:05:10.000] ", "2026-12-24 21:05:10.000"}}) {
        EXPECT_EQ(TimeStamp(nMs), strStamp);
        EXPECT_EQ(DateTimeText(nMs), strDate);
    }
}

// The host's own time zone, not UTC's hour: east, west and half an hour off, across a day.
TEST_F(SessionTest, TimesAreTheHostsLocalTime) {
    const struct {
        const char* pszZone;
        const char* pszStamp;
        const char* pszDate;
    } cases[] = {
        {"CST-8", "[05:05:09.007] ", "2026-12-25 05:05:09.007"},
        {"EST5", "[16:05:09.007] ", "2026-12-24 16:05:09.007"},
        {"IST-5:30", "[02:35:09.007] ", "2026-12-25 02:35:09.007"},
    };
    for (const auto& c : cases) {
        setenv("TZ", c.pszZone, 1);
        tzset();
        EXPECT_EQ(TimeStamp(kFixedMs), c.pszStamp) << c.pszZone;
        EXPECT_EQ(DateTimeText(kFixedMs), c.pszDate) << c.pszZone;
    }
    // 显示时间 and 连接时间 show it.
    m_session.RunCommand(ID_RECV_SHOW_TIME);
    Chunk("10.0.0.9", "x", kFixedMs);
    ClientChange change;
    change.bAdd = true;
    change.nSerial = 78;
    change.address = "10.0.0.9";
    change.nTimeMs = kFixedMs;
    m_session.HandleClientChange(change);
    EXPECT_EQ(Row(0).rfind("[02:35:09.007] ", 0), 0u) << Row(0);
    EXPECT_NE(m_session.Roster().InfoText(0).find("连接时间：2026-12-25 02:35:09.007"),
              std::string::npos)
        << m_session.Roster().InfoText(0);
    setenv("TZ", "UTC0", 1);
    tzset();
}

TEST_F(SessionTest, ReceiveListKeepsAMillionRowsAndAQuarterGibibyte) {
    CRowStore& rows = m_session.RecvRows();
    EXPECT_EQ(rows.MaxBytes(), std::size_t{256} << 20);
    // One-byte rows stay far below the byte limit, so the row limit alone decides. Exactly a
    // million still fit without a drop.
    for (int i = 0; i < 1000000; ++i) {
        rows.Append("r");
    }
    EXPECT_EQ(rows.DroppedCount(), 0u);
    rows.Append("r");
    // Rows go in blocks of 1024, not singly: the row after the millionth leaves 998,977, and the
    // note takes entry 0.
    EXPECT_EQ(rows.DroppedCount(), 1024u) << "the oldest block goes past a million rows";
    EXPECT_EQ(rows.RowCount(), 1000001u - 1024u);
    EXPECT_EQ(rows.Text(0), "（已省略最早的 1024 行）");
}

// Rows cost their bytes: blocks are not left with room they will never fill, whatever the
// sizes of the rows.
TEST_F(SessionTest, StoredRowsTakeLittleMoreThanTheirBytes) {
    constexpr int kRows = 10 * 1024 + 7;
    std::size_t nBytes = 0;
    for (int i = 0; i < kRows; ++i) {
        const std::string bytes(i % 2 == 0 ? 700 : 1300, 'k');
        Chunk("10.0.0.4", bytes);
        nBytes += EncodeRecvRecord(0, "10.0.0.4", bytes).size();
    }
    const std::size_t nStorage = m_session.RecvRows().StorageBytes();
    EXPECT_GE(nStorage, nBytes);
    // The first block grows before any says what a block needs; the newest has the room of
    // a whole one.
    const std::size_t nBlock = nBytes / kRows * 1024;
    EXPECT_LE(nStorage, nBytes + 2 * nBlock + (64u << 10)) << nBytes << " bytes";
    EXPECT_EQ(m_session.RecvRows().Record(1),
              EncodeRecvRecord(0, "10.0.0.4", std::string(1300, 'k')));
    EXPECT_FALSE(m_session.RecvRows().Record(kRows).has_value());
}

TEST_F(SessionTest, RecordingKeepsWhatTheRowsDropAndAFailureIsToldOnce) {
    const std::filesystem::path dir = lt::MakeTempDir("lintara_core_log");
    ASSERT_FALSE(dir.empty());
    // 2100 rows against a limit of 1024 drop two blocks, at the 1025th and the 2049th row. The
    // list ends with the 52 rows r2048 to r2099, while the file must hold all 2100.
    m_session.RecvRows().SetLimits(1024, SIZE_MAX);
    m_view.m_chosenFile = dir / "接收.txt";
    // The command asks the view for a file and gets m_chosenFile; run again while recording, it
    // stops.
    m_session.RunCommand(ID_RECV_TO_FILE);
    ASSERT_TRUE(m_session.IsRecording());
    std::string expected;
    for (int i = 0; i < 2100; ++i) {
        // Lines already written stay as text; only those from row 2000 on are written in hex.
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
            // HexBytes supplies the expected text here, so this part checks which view is used.
            // The hex format itself is pinned by the row spelled out for the saved file below.
            expected += HexBytes(bytes);
        }
        expected += '\n';
    }
    EXPECT_EQ(m_session.RecvRows().DroppedCount(), 2048u);
    // The file is read while recording is still on, so every line must have reached it without
    // waiting for the stop.
    EXPECT_EQ(lt::ReadFile(dir / "接收.txt"), expected);
    m_session.RunCommand(ID_RECV_TO_FILE);
    EXPECT_FALSE(m_session.IsRecording());

    // The save holds the rows kept, as shown now, without the note.
    m_view.m_chosenFile = dir / "saved.txt";
    m_session.RunCommand(ID_RECV_SAVE);
    const std::string saved = lt::ReadFile(dir / "saved.txt");
    // The first row kept is "r2048" with its line break, in hex because that view is still on. A
    // note at the top would show up here.
    EXPECT_EQ(saved.substr(0, saved.find('\n')), kFrom + "10.0.0.1  72 32 30 34 38 0A");

    // On Linux this device opens normally and refuses every write for lack of space, so the start
    // succeeds and the failure comes with the chunks.
    ASSERT_TRUE(m_session.StartRecording("/dev/full"));
    Chunk("10.0.0.1", "a");
    Chunk("10.0.0.1", "b");
    EXPECT_FALSE(m_session.IsRecording());
    // The failure is only noted while a chunk is handled; the box opens from work put off until
    // RunLater, and two chunks after the failure still give one box.
    EXPECT_TRUE(m_view.m_boxes.empty()) << "a box inside the handler";
    m_view.RunLater();
    ASSERT_EQ(m_view.m_boxes.size(), 1u);
    EXPECT_EQ(m_view.m_boxes[0].strText, "接收转向文件失败：No space left on device\n/dev/full");
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// Send, reply and information texts

TEST_F(SessionTest, FieldBytesAndTheirRefusals) {
    // Positions count from 1 and in characters, not bytes: in "41 4G" the G is the 5th, and a
    // leading 你 is the 1st although it takes three bytes. Blanks between pairs are optional, as in
    // 0d0A. The explicit length 5 keeps the closing zero byte, which a plain literal would lose.
    const struct {
        const char* pszName;
        std::string text;
        bool bHex;
        bool bRead;
        std::string result;  // the bytes, or the status when refused
    } cases[] = {
        {"text as utf-8", "héllo", false, true, "h\xc3\xa9llo"},
        {"hex pairs", "41 42 0d0A 00", true, true, std::string("AB\r\n\0", 5)},
        {"not a digit", "41 4G", true, false, "十六进制有误：第 5 个字符不是十六进制数字"},
        {"position in characters", "你 4G", true, false,
         "十六进制有误：第 1 个字符不是十六进制数字"},
        {"half byte inside", "41 424", true, false, "十六进制有误：第 6 个字符起的字节只有一位"},
        {"half byte at the end", "41 0", true, false, "十六进制有误：第 4 个字符起的字节只有一位"},
        {"empty", "", false, false, "内容为空"},
        {"blanks as hex", "   ", true, false, "内容为空"},
        {"at the cap", std::string(16384, 'a'), false, true, std::string(16384, 'a')},
        {"past the cap", std::string(16385, 'a'), false, false, "内容太长：最多 16384 字节"},
    };
    for (const auto& c : cases) {
        std::string bytes, strStatus;
        EXPECT_EQ(CConsoleSession::ReadBytes(c.text, c.bHex, bytes, strStatus), c.bRead)
            << c.pszName;
        // A case that is read is judged by its bytes, a refused one by its status, so one result
        // column serves both.
        EXPECT_EQ(c.bRead ? bytes : strStatus, c.result) << c.pszName;
    }
    // nAt counts from 1 too, and the good byte 41 before the half one is not handed out.
    const HexResult half = ParseHex("41 0");
    EXPECT_EQ(half.error, HexResult::kHalfByte);
    EXPECT_EQ(half.nAt, 4u);
    EXPECT_TRUE(half.bytes.empty());
}

TEST_F(SessionTest, SendStatusSaysWhatWasSent) {
    // No targets at all counts as a failure even when nFailed is 0. When sending to all, the
    // partial failure names the total first, then how many failed.
    const struct {
        bool bAll;
        std::size_t nTargets, nFailed, nBytes;
        const char* pszStatus;
    } cases[] = {
        {false, 1, 0, 13, "已发送 13 字节"},
        {false, 1, 1, 13, "发送失败"},
        {false, 0, 0, 13, "发送失败"},
        {true, 3, 0, 2, "已发送给 3 个连接，各 2 字节"},
        {true, 3, 1, 2, "发送失败：3 个连接中有 1 个"},
        {true, 0, 0, 2, "发送失败"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CConsoleSession::SendStatus(c.bAll, c.nTargets, c.nFailed, c.nBytes),
                  c.pszStatus);
    }
}

TEST_F(SessionTest, ReplyIsNeverEmptyAndItsTipShowsIt) {
    EXPECT_EQ(m_view.m_strReplyTip, "回复内容：recv ok");
    // A refused reply must leave the previous one in force, here the default set up by Init.
    EXPECT_FALSE(m_session.SetReply(""));
    EXPECT_EQ(m_session.GetReply(), "recv ok");
    // Line breaks cannot be shown in a one-line tip, so the tip changes to hex and says so.
    ASSERT_TRUE(m_session.SetReply("OK\r\n"));
    EXPECT_EQ(m_view.m_strReplyTip, "回复内容（十六进制）：4F 4B 0D 0A");

    std::vector<std::string> statuses;
    // The handler plays the user in the dialog: it sees the prefilled text, then calls the action
    // as often as OK would be pressed. A refusal comes back as a status, and only the accepted
    // text reports bDone.
    m_view.m_onInput = [&](const InputRequest& request, const InputAction& action) {
        EXPECT_EQ(request.strText, "4F 4B 0D 0A");
        EXPECT_TRUE(request.bHex);
        statuses.push_back(action("", false).strStatus);
        statuses.push_back(action("4F 4", true).strStatus);
        EXPECT_TRUE(action("好的", false).bDone);
    };
    m_session.RunCommand(ID_REPLY_TEXT);
    // Both refusals came back as texts for the dialog, and neither changed the reply before the
    // third try did.
    EXPECT_EQ(statuses, (std::vector<std::string>{"回复内容不能为空",
                                                  "十六进制有误：第 4 个字符起的字节只有一位"}));
    EXPECT_EQ(m_session.GetReply(), "好的");
    EXPECT_EQ(m_view.m_strReplyTip, "回复内容：好的");
}

TEST_F(SessionTest, ClientsOfOneHostKeepTheirOwnEntriesAndCounts) {
    // Two connections with the same address and different ports, so anything keyed by address
    // alone would mix them up.
    CTcpCustom first, second;
    first.m_strAddress = second.m_strAddress = L"10.0.0.5";
    first.m_nPort = 40001;
    second.m_nPort = 40002;
    // The static callbacks are called the way a listener would, with the session as context. They
    // only queue; the roster changes when Pass runs.
    CConsoleSession::OnClientConnect(&m_session, &first);
    CConsoleSession::OnClientConnect(&m_session, &second);
    CConsoleSession::OnClientReceive(&m_session, &first, "abc", 3);
    CConsoleSession::OnClientReceive(&m_session, &first, "de", 2);
    CConsoleSession::OnClientReceive(&m_session, &second, "z", 1);
    // False means that nothing is left over: both connects and all three chunks fit in one pass.
    EXPECT_FALSE(m_view.Pass());
    ASSERT_EQ(m_session.Roster().Count(), 2u);

    // The second leaves first: the first keeps its entry and what it did.
    CConsoleSession::OnClientDisconnect(&m_session, &second);
    m_view.Pass();
    ASSERT_EQ(m_session.Roster().Count(), 1u);
    // The serial number tells which of two equal-looking entries is left.
    EXPECT_EQ(m_session.Roster().Entry(0).nSerial, first.m_nSerial);
    m_view.Select(IDC_LIST_CLIENTS, {0});
    m_session.RunCommand(ID_CLIENT_INFO);
    ASSERT_EQ(m_view.m_boxes.size(), 1u);
    const std::string strInfo = m_view.m_boxes[0].strText;
    EXPECT_EQ(m_view.m_boxes[0].kind, BoxKind::Plain);
    EXPECT_EQ(strInfo.substr(0, strInfo.find('\n')), "客户端：10.0.0.5:40001");
    // The 2 chunks and 5 bytes are "abc" and "de"; the other client's "z" must not be counted
    // here.
    EXPECT_EQ(strInfo.substr(strInfo.find("\n收到")), "\n收到：2 块，5 字节\n发出：0 字节");
    EXPECT_EQ(m_session.Roster().Rows().Text(0), "10.0.0.5") << "the list shows the address alone";

    // A report of a connection that is not listed removes nothing.
    CConsoleSession::OnClientDisconnect(&m_session, &second);
    m_view.Pass();
    EXPECT_EQ(m_session.Roster().Count(), 1u);
}

TEST_F(SessionTest, InformationGivesTheConnectTimeToTheMillisecond) {
    ClientChange change;
    change.bAdd = true;
    change.nSerial = 77;
    change.address = "10.0.0.9";
    change.nPort = 5;
    // The time shown is the one carried by the change, not the session's clock at the moment it is
    // handled.
    change.nTimeMs = kFixedMs;
    m_session.HandleClientChange(change);
    EXPECT_EQ(
        m_session.Roster().InfoText(0),
        "客户端：10.0.0.9:5\n连接时间：2026-12-24 21:05:09.007\n收到：0 块，0 字节\n发出：0 字节");
}

// ---------------------------------------------------------------------------------------------
// Boxes wait for modal loops

TEST_F(SessionTest, AFailedReplyWhileAboutIsOpenWaitsForItsEnd) {
    // Chunk has no live client behind it, so with automatic reply on each chunk produces one
    // failed send.
    m_view.m_checked[IDC_CHECK_AUTOREPLY] = true;
    std::size_t nBoxesInside = 0;
    m_view.m_onBox = [&](const CFakeView::Box& box) {
        // Only the About box feeds chunks. Without this check the warning box would set off new
        // failures from its own handler.
        if (box.kind != BoxKind::About) {
            return;
        }
        // A client that is gone: its reply fails while the About box's loop runs.
        Chunk("10.0.0.1", "late");
        Chunk("10.0.0.1", "later");
        // The put-off work does get its turn while About is open, and must hold the warning back
        // without losing it.
        m_view.RunLater();
        // The one box counted is About itself, which is already recorded when this handler runs.
        nBoxesInside = m_view.m_boxes.size();
    };
    m_session.OnSysCommand(IDM_ABOUTBOX);
    EXPECT_EQ(nBoxesInside, 1u) << "a box opened inside the About box";
    m_view.RunLater();
    ASSERT_EQ(m_view.m_boxes.size(), 2u) << "one box for every failure still queued";
    EXPECT_EQ(m_view.m_boxes[1].kind, BoxKind::Warning);
    EXPECT_EQ(m_view.m_boxes[1].strText, "发送失败");

    // A context menu of the front end's own holds it back as well.
    m_view.m_boxes.clear();
    // BeginModal and EndModal bracket a loop that the session did not start. The box is due only
    // once the bracket is closed and put-off work runs again.
    m_session.BeginModal();
    Chunk("10.0.0.1", "again");
    m_view.RunLater();
    EXPECT_TRUE(m_view.m_boxes.empty());
    m_session.EndModal();
    m_view.RunLater();
    EXPECT_EQ(m_view.m_boxes.size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Batches against the queue

// However many chunks wait, a pass ends by its clock or once it has taken what the queue holds
// before its receivers wait; a count of chunks ends none.
TEST_F(SessionTest, APassEndsByTimeOrBytesNeverByCount) {
    CTcpCustom client;
    client.m_strAddress = L"10.0.0.2";
    for (int i = 0; i < 1000; ++i) {
        CConsoleSession::OnClientReceive(&m_session, &client, "x", 1);
    }
    EXPECT_EQ(m_view.m_nWakes.load(), 1) << "one wake for an idle queue";
    // The clock stands still: the pass's budget is never spent.
    EXPECT_FALSE(m_view.Pass());
    EXPECT_EQ(m_session.RecvRows().RowCount(), 1000u);

    const std::string kilo(1024, 'k');
    for (int i = 0; i < 6000; ++i) {
        CConsoleSession::OnClientReceive(&m_session, &client, kilo.data(), 1024);
    }
    RecvChunk sample;
    sample.address = "10.0.0.2";
    sample.bytes = kilo;
    const std::size_t nCost = CRecvQueue::Cost(sample);
    EXPECT_TRUE(m_view.Pass());
    const std::size_t nTaken = m_session.RecvRows().RowCount() - 1000;
    // Whole takes of 64: the one that crosses the bound is the last.
    EXPECT_GE(nTaken * nCost, CRecvQueue::kMaxPendingBytes);
    EXPECT_LT((nTaken - 64) * nCost, CRecvQueue::kMaxPendingBytes);
    EXPECT_FALSE(m_view.Pass());
    EXPECT_EQ(m_session.RecvRows().RowCount(), 7000u);
}

// Across passes and dropped blocks: every chunk is a row or counted as dropped, in arrival
// order; the list hears of its rows and whether to follow once a pass, not once a chunk; a
// new view redraws every row kept.
TEST_F(SessionTest, PassesKeepEveryChunkInOrderAndTellTheListOnceEach) {
    CTcpCustom client;
    client.m_strAddress = L"10.0.0.3";
    m_session.RecvRows().SetLimits(2048, SIZE_MAX);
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
    // A row costs 20 us: a pass takes 448 rows (7 takes of 64); chunks keep coming between
    // passes.
    m_view.m_rowCost = std::chrono::microseconds(20);
    for (bool bMore = true; bMore || nPushed < kChunks; ++nPasses) {
        for (int i = 0; i < 700 && nPushed < kChunks; ++i, ++nPushed) {
            const std::string bytes = bytesOf(nPushed);
            CConsoleSession::OnClientReceive(&m_session, &client, bytes.data(),
                                             static_cast<int>(bytes.size()));
        }
        bMore = m_view.Pass();
    }
    const CRowStore& rows = m_session.RecvRows();
    ASSERT_EQ(rows.RowCount() + rows.DroppedCount(), static_cast<std::uint64_t>(kChunks));
    EXPECT_GT(rows.DroppedCount(), 0u);
    EXPECT_GT(nPasses, kChunks / 448);
    EXPECT_EQ(m_view.m_rowsChanged[IDC_LIST_RECV] - nChangesBefore,
              static_cast<std::size_t>(nPasses));
    EXPECT_EQ(m_view.m_nFollows, static_cast<std::size_t>(nPasses));
    const auto first = static_cast<int>(rows.DroppedCount());
    for (std::size_t n = rows.NoteEntries(); n < rows.Count(); ++n) {
        const int i = first + static_cast<int>(n - rows.NoteEntries());
        ASSERT_EQ(rows.Text(n), kFrom + "10.0.0.3  " + bytesOf(i)) << "entry " << n;
    }

    // With a line selected the new rows leave the view where it is.
    m_view.m_recvState.bSelection = true;
    const std::string bytes = bytesOf(kChunks);
    CConsoleSession::OnClientReceive(&m_session, &client, bytes.data(),
                                     static_cast<int>(bytes.size()));
    EXPECT_FALSE(m_view.Pass());
    EXPECT_EQ(m_view.m_nFollows, static_cast<std::size_t>(nPasses));

    m_session.RunCommand(ID_RECV_SHOW_HEX);
    for (std::size_t n = rows.NoteEntries(); n < rows.Count(); ++n) {
        const int i = first + static_cast<int>(n - rows.NoteEntries());
        ASSERT_EQ(rows.Text(n), kFrom + "10.0.0.3  " + HexBytes(bytesOf(i))) << "entry " << n;
    }
}

TEST_F(SessionTest, APassEndsAfterItsFewMilliseconds) {
    CTcpCustom client;
    client.m_strAddress = L"10.0.0.2";
    for (int i = 0; i < 256; ++i) {
        CConsoleSession::OnClientReceive(&m_session, &client, "x", 1);
    }
    // Each line costs a millisecond to draw: the budget is spent within the first take.
    m_view.m_rowCost = std::chrono::milliseconds(1);
    // Chunks are taken 64 at a time and the clock is checked between takes, so an expensive take
    // is still finished: 64 rows, with more waiting.
    EXPECT_TRUE(m_view.Pass());
    EXPECT_EQ(m_session.RecvRows().RowCount(), 64u);
    // A tenth of one: 80 lines spend it, the next take of 64 is the pass's last.
    m_view.m_rowCost = std::chrono::microseconds(100);
    // The first 64 rows cost 6.4 ms, below the 8 ms that 80 lines make, so a second take follows
    // and ends at 12.8 ms. That adds 128 rows and leaves 64 queued.
    EXPECT_TRUE(m_view.Pass());
    EXPECT_EQ(m_session.RecvRows().RowCount(), 64u + 128u);
}

TEST(RecvQueueTest, AReceiverWaitsPastFourMebibytes) {
    CRecvQueue queue;
    netplat::CAutoEvent exitEvent("test");
    std::atomic<std::size_t> nPushed{0};
    std::thread receiver([&] {
        for (int i = 0; i < 8000; ++i) {
            RecvChunk chunk;
            chunk.bytes.assign(1024, 'q');
            queue.Push(std::move(chunk), &exitEvent);
            ++nPushed;
        }
    });
    ASSERT_TRUE(lt::Eventually([&] { return queue.Waiting() == 1; }));
    RecvChunk probe;
    probe.bytes.assign(1024, 'q');
    const std::size_t nCost = CRecvQueue::Cost(probe);
    const std::size_t nBytes = queue.Bytes();
    EXPECT_GT(nBytes, std::size_t{4} << 20);
    EXPECT_LE(nBytes, (std::size_t{4} << 20) + nCost);
    EXPECT_EQ(nBytes, nPushed.load() * nCost);
    // Taking makes room, but the receiver goes on only once the queue is down to half its
    // bound; a release lets it go without room.
    queue.Take(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(nPushed.load(), nBytes / nCost) << "went on below the bound but above half";
    EXPECT_EQ(queue.Waiting(), 1u);
    while (queue.Bytes() > CRecvQueue::kResumeBytes) {
        queue.Take(64);
    }
    EXPECT_TRUE(lt::Eventually([&] { return nPushed.load() > nBytes / nCost; }));
    queue.Release();
    receiver.join();
    EXPECT_EQ(nPushed.load(), 8000u);
}

// ---------------------------------------------------------------------------------------------
// The running server

// The selection stays with the client it was on; when that one leaves none is selected, and
// 断开客户端 then asks for a pick instead of closing a neighbour.
TEST_F(SessionTest, SelectionFollowsItsClientAndGoesWithIt) {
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
            m_session.HandleClientChange(changes[i]);
        }
        ASSERT_EQ(m_session.Roster().Count(), 3u);
        m_view.m_selection[IDC_LIST_CLIENTS].clear();
        if (c.selected) {
            m_view.Select(IDC_LIST_CLIENTS, {*c.selected});
        }
        ClientChange gone = changes[c.nLeaves];
        gone.bAdd = false;
        m_session.HandleClientChange(gone);
        const std::string strCase = std::to_string(c.selected.value_or(9)) + " selected, " +
                                    std::to_string(c.nLeaves) + " leaves";
        EXPECT_EQ(m_view.SelectedEntry(IDC_LIST_CLIENTS), c.after) << strCase;
        if (c.after) {
            EXPECT_EQ(m_session.Roster().Entry(*c.after).nSerial, 1000 + *c.selected) << strCase;
        } else {
            m_view.m_boxes.clear();
            m_session.OnBnClickedDisconnect();
            ASSERT_EQ(m_view.m_boxes.size(), 1u) << strCase;
            EXPECT_EQ(m_view.m_boxes[0].strText, "请选中一个连接") << strCase;
        }
        EXPECT_EQ(m_session.Roster().Count(), 2u) << strCase;
        for (std::size_t i = 0; i < changes.size(); ++i) {
            ClientChange end = changes[i];
            end.bAdd = false;
            m_session.HandleClientChange(end);
        }
        ASSERT_EQ(m_session.Roster().Count(), 0u);
    }
}

TEST_F(SessionTest, TwoClientsOfOneHostEachDisconnectAsSelected) {
    std::unique_ptr<CPeer> clients[3];
    int nPort = 0;
    // Another process can take the free port before the session listens on it. A failed try shows
    // itself by a box, which is cleared so that later checks for no boxes hold.
    for (int nTry = 0; nTry < 5 && nPort == 0; ++nTry) {
        m_view.m_text[IDC_EDIT_PORT] = std::to_string(lt::FreePort());
        m_session.OnBnClickedListen();
        if (m_view.m_boxes.empty()) {
            nPort = static_cast<int>(m_session.m_nPort);
        }
        m_view.m_boxes.clear();
    }
    ASSERT_NE(nPort, 0);
    EXPECT_FALSE(m_view.m_enabled[IDC_BTN_LISTEN]);
    // Clients connect one at a time, each awaited in the roster, so entry n belongs to clients[n].
    // Pass has to run inside the wait because the roster changes only there.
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
    // One removal goes through the button and the next through the menu command; both must act on
    // the selected entry, not on the first one with that address.
    m_session.OnBnClickedDisconnect();
    EXPECT_TRUE(clients[1]->SeesClose());
    m_view.Pass();
    ASSERT_EQ(m_session.Roster().Count(), 2u);
    // With the middle one gone the entries are clients[0] and clients[2], so entry 0 is still the
    // first client.
    m_view.Select(IDC_LIST_CLIENTS, {0});
    m_session.RunCommand(ID_CLIENT_DISCONNECT);
    EXPECT_TRUE(clients[0]->SeesClose());
    m_view.Pass();
    ASSERT_EQ(m_session.Roster().Count(), 1u);
    EXPECT_TRUE(m_view.m_boxes.empty());

    // The one left is still served.
    m_view.m_checked[IDC_CHECK_AUTOREPLY] = true;
    ASSERT_TRUE(clients[2]->SendAll("ping"));
    std::string got;
    // The reply is sent when a pass handles the chunk, so passes run while waiting. TCP may
    // deliver it in parts, hence each read asks only for what is missing of the 7 bytes of "recv
    // ok".
    ASSERT_TRUE(lt::Eventually([&] {
        m_view.Pass();
        got += clients[2]->Receive(7 - got.size(), 0);
        return got.size() >= 7;
    }));
    EXPECT_EQ(got, "recv ok");

    // A selected entry whose connection the listener does not have: nothing happens.
    ClientChange stranger;
    stranger.bAdd = true;
    // The pointer is just a distinct address with no CTcpCustom behind it, so it may be compared
    // but never followed. The serial is the largest possible value, far from any given to a real
    // connection.
    stranger.pClient = reinterpret_cast<CTcpCustom*>(&stranger);
    stranger.nSerial = ~std::uint64_t{0};
    stranger.address = "127.0.0.1";
    m_session.HandleClientChange(stranger);
    // The stranger is added after the one client left, at entry 1. Disconnecting it must neither
    // remove an entry nor open a box.
    m_view.Select(IDC_LIST_CLIENTS, {1});
    m_session.OnBnClickedDisconnect();
    m_view.Pass();
    EXPECT_EQ(m_session.Roster().Count(), 2u);
    EXPECT_TRUE(m_view.m_boxes.empty());
}

}  // namespace
