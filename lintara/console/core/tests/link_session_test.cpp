// link_session_test.cpp - the TCP client and UDP windows' cores on a fake view and fake links:
// connecting and its failures, reconnecting, the lines and the replies of what came, sends that
// a peer does not take, datagrams too large or from a flood, and what is remembered.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client_session.h"
#include "fake_link.h"
#include "link_ids.h"
#include "link_remembered.h"
#include "lintara/testing/files.h"
#include "recv_queue.h"
#include "resource_ids.h"
#include "settings.h"
#include "udp_session.h"

namespace {

namespace fs = std::filesystem;

// Settings kept in a plain map, so a test can plant a raw value under a key and see what the
// option readers make of it. A missing key reads as nullopt, which differs from a stored empty
// text, and nothing outlives the object.
class CMapSettings : public ISettings {
public:
    std::map<std::string, std::string> m_values;
    std::optional<std::string> Read(const std::string& strKey) const override {
        const auto it = m_values.find(strKey);
        return it == m_values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void Write(const std::string& strKey, const std::string& strValue) override {
        m_values[strKey] = strValue;
    }
    void Remove(const std::string& strKey) override { m_values.erase(strKey); }
    bool Flush() override { return true; }
};

// The send dialog as the operator drives it: open, drive, close.
class CFakeControls : public IInputControls {
public:
    // Both maps are keyed by control id. Text and IsChecked look up with find, so a control nobody
    // has set reads as empty or unticked and gains no entry by being read.
    std::map<int, std::string> m_text;
    std::map<int, bool> m_checked;
    std::string Text(int nId) const override {
        const auto it = m_text.find(nId);
        return it == m_text.end() ? std::string() : it->second;
    }
    void SetText(int nId, const std::string& strText) override { m_text[nId] = strText; }
    bool IsChecked(int nId) const override {
        const auto it = m_checked.find(nId);
        return it != m_checked.end() && it->second;
    }
    void SetChecked(int nId, bool bChecked) override { m_checked[nId] = bChecked; }
    // Choice lists are not modelled: what is set here is discarded, and Choice answers -1
    // regardless.
    void SetChoices(int, const std::vector<std::string>&, int) override {}
    int Choice(int) const override { return -1; }
    void Enable(int, bool) override {}
    void Focus(int) override {}
    void FocusSelected(int) override {}
};

// Plays one whole send dialog inside a single call. It plants a hook in the view, presses the
// window's send button, and relies on the view running that hook before OnControl returns. drive
// gets the window's handler for clicks and the action that stands for the send button. A failed
// ASSERT leaves the hook alone, not the calling test.
void InSendDialog(CFakeLinkView& view, CLinkWindow& window, CFakeControls& controls,
                  const std::function<void(IInputHandler&, const InputAction&)>& drive) {
    view.m_onInput = [&](const InputRequest& request, const InputAction& action) {
        ASSERT_EQ(request.nTemplate, IDD_SEND);
        ASSERT_NE(request.pHandler, nullptr);
        // The handler is given its controls here, so this precedes drive, whose clicks may read or
        // write them. OnClose then ends the dialog while the controls still exist.
        request.pHandler->OnOpen(controls);
        drive(*request.pHandler, action);
        request.pHandler->OnClose();
    };
    window.OnControl(IDC_LINK_SEND);
    // The hook holds references to this call's arguments. Left in place, a later input request
    // would call into a frame that is gone.
    view.m_onInput = nullptr;
}

// ---------------------------------------------------------------------------------------------
// TCP客户端

class ClientSessionTest : public ::testing::Test {
protected:
    // Init puts the options' own texts into the view, so the address and port the tests connect to
    // are set after it.
    void SetUp() override {
        m_session.Init(ClientOptions{});
        m_view.m_text[IDC_LINK_HOST] = "127.0.0.1";
        m_view.m_text[IDC_LINK_PORT] = "8000";
    }
    void TearDown() override { m_session.Shutdown(); }

    // The record of the newest try to connect, since each try appends one. There must have been a
    // try before this is called: back() on an empty vector is undefined.
    StreamLinkRecord& Link() { return *m_links.back(); }
    // OnWake returns true while more is waiting, so this runs the owner's side until the queue is
    // empty. Tests that care about a single pass call OnWake themselves.
    void Pass() {
        while (m_session.OnWake()) {
        }
    }
    // 连接, and the link reports that it got through.
    void Connected(const LinkEndpoint& peer = {"127.0.0.1", 8000}) {
        // The same button disconnects once a connection is up or under way, so this helper starts
        // from a session with no link. The state check catches a call made at the wrong time.
        m_session.OnControl(IDC_LINK_CONNECT);
        ASSERT_EQ(m_session.GetState(), CClientSession::State::Connecting);
        Link().events.onConnect(true, "", {"127.0.0.1", 50123}, peer);
        Pass();
        ASSERT_EQ(m_session.GetState(), CClientSession::State::Connected);
    }
    std::string Status() const { return m_session.StatusText(); }

    // The view and the records are declared before the session, so they are destroyed after it.
    // The session and its fake links hold references to both.
    CFakeLinkView m_view;
    // Records sit on the heap because the fake links and some tests keep references to them while
    // the vector grows.
    std::vector<std::unique_ptr<StreamLinkRecord>> m_links;
    // The factory adds the record first and then builds the link on it. The size of m_links
    // therefore counts the tries to connect, which the reconnect tests rely on.
    CClientSession m_session{m_view, [this] {
                                 m_links.push_back(std::make_unique<StreamLinkRecord>());
                                 return std::make_unique<CFakeStreamLink>(*m_links.back());
                             }};
};

// One connection from typed address to disconnect, with an IPv6 address throughout: the link gets
// the bare address, while every text shown puts it in brackets to keep its colons apart from the
// port's.
TEST_F(ClientSessionTest, ConnectedShowsBothEndsAndEachChunkIsALineFromThePeer) {
    m_view.m_text[IDC_LINK_HOST] = "  ::1 ";
    m_session.OnControl(IDC_LINK_CONNECT);
    EXPECT_EQ(Link().strHost, "::1");
    EXPECT_EQ(Link().nPort, 8000);
    EXPECT_GT(Link().nTimeoutMs, 0);
    EXPECT_EQ(Status(), "正在连接 [::1]:8000…");
    EXPECT_EQ(m_view.m_text[IDC_LINK_CONNECT], "断开");
    EXPECT_FALSE(m_view.m_enabled[IDC_LINK_HOST]);

    Link().events.onConnect(true, "", {"::1", 50123}, {"::1", 8000});
    Pass();
    EXPECT_EQ(m_view.m_text[IDC_LINK_LOCAL], "本地 [::1]:50123");
    // The NUL ends the shown text at "hi", yet all four bytes count: 4 + 5 gives the 9 bytes in
    // the status.
    const char withNul[] = {'h', 'i', '\0', 'x'};
    Link().events.onReceive(withNul, 4);
    Link().events.onReceive("there", 5);
    Pass();
    ASSERT_EQ(m_session.RecvRows().Count(), 2u);
    EXPECT_EQ(m_session.RecvRows().Text(0), "来自： [::1]:8000  hi");
    EXPECT_EQ(m_session.RecvRows().Text(1), "来自： [::1]:8000  there");
    EXPECT_NE(Status().find("已连接 [::1]:8000  |  自 "), std::string::npos) << Status();
    EXPECT_NE(Status().find("接收 2 块 9 字节  |  发送 0 块 0 字节"), std::string::npos)
        << Status();

    // Pressed while connected, the button disconnects. The address field opens for editing again
    // and the local end is blanked.
    m_session.OnControl(IDC_LINK_CONNECT);
    EXPECT_TRUE(Link().bClosed);
    EXPECT_EQ(Status(), "未连接");
    EXPECT_EQ(m_view.m_text[IDC_LINK_CONNECT], "连接");
    EXPECT_EQ(m_view.m_text[IDC_LINK_LOCAL], "");
    EXPECT_TRUE(m_view.m_enabled[IDC_LINK_HOST]);
}

// A refused input costs one message box, puts the focus on the field at fault and leaves the
// session idle with no link made.
TEST_F(ClientSessionTest, WhatTheOperatorTypedIsCheckedBeforeAnyLink) {
    struct Case {
        const char* pszHost;
        const char* pszPort;
        bool bReconnect;
        const char* pszSecs;
        int nFocus;
    };
    // The numbers sit at the edges of what is refused: 0 and 65536 for the port, 0 and 3601 for
    // the reconnect seconds. The seconds are tested with reconnecting ticked, and the other rows
    // carry a plain 5 so that a single field is wrong in each.
    const Case cases[] = {
        {"", "8000", false, "5", IDC_LINK_HOST},
        {"  ", "8000", false, "5", IDC_LINK_HOST},
        {"h", "0", false, "5", IDC_LINK_PORT},
        {"h", "65536", false, "5", IDC_LINK_PORT},
        {"h", "80x", false, "5", IDC_LINK_PORT},
        {"h", "", false, "5", IDC_LINK_PORT},
        {"h", "80", true, "0", IDC_LINK_RECONNECT_SECS},
        {"h", "80", true, "3601", IDC_LINK_RECONNECT_SECS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszHost) + "|" + c.pszPort + "|" + c.pszSecs);
        m_view.m_text[IDC_LINK_HOST] = c.pszHost;
        m_view.m_text[IDC_LINK_PORT] = c.pszPort;
        m_view.m_checked[IDC_LINK_RECONNECT] = c.bReconnect;
        m_view.m_text[IDC_LINK_RECONNECT_SECS] = c.pszSecs;
        // Emptied for each case, so that the one box expected below belongs to this case and not
        // to an earlier one.
        m_view.m_boxes.clear();
        m_session.OnControl(IDC_LINK_CONNECT);
        EXPECT_TRUE(m_links.empty());
        EXPECT_EQ(m_view.m_boxes.size(), 1u);
        EXPECT_EQ(m_view.m_nFocus, c.nFocus);
        EXPECT_EQ(m_session.GetState(), CClientSession::State::Idle);
    }
}

// Follows the reconnect timer through a refused connection, a second try that gets through, a lost
// peer and the operator's stop. The test fires the timer itself, so no real seconds pass.
TEST_F(ClientSessionTest, AFailureIsNamedAndAReconnectTriesAgainUntilDisconnect) {
    m_view.m_checked[IDC_LINK_RECONNECT] = true;
    m_view.m_text[IDC_LINK_RECONNECT_SECS] = "3";
    m_session.OnControl(IDC_LINK_CONNECT);
    Link().events.onConnect(false, "Connection refused", {}, {});
    Pass();
    EXPECT_TRUE(Link().bClosed);
    EXPECT_EQ(Status(), "连接失败：Connection refused  |  3 秒后重连");
    // The field is in seconds and the timer in milliseconds: 3 becomes 3000.
    EXPECT_EQ(m_view.m_timers[kLinkTimerReconnect], 3000);
    // Still the operator's to stop while it waits.
    EXPECT_EQ(m_view.m_text[IDC_LINK_CONNECT], "断开");

    // A turn of the timer makes a new link instead of reusing the closed one, hence the second
    // record.
    m_session.OnTimer(kLinkTimerReconnect);
    ASSERT_EQ(m_links.size(), 2u);
    EXPECT_EQ(m_session.GetState(), CClientSession::State::Connecting);
    Link().events.onConnect(true, "", {"127.0.0.1", 1}, {"127.0.0.1", 8000});
    Pass();
    // The peer goes: the next try is due again.
    Link().events.onClosed("Connection reset by peer");
    Pass();
    EXPECT_EQ(Status(), "连接已断开：Connection reset by peer  |  3 秒后重连");
    EXPECT_EQ(m_view.m_timers.count(kLinkTimerReconnect), 1u);

    // While the session waits between tries there is no link to close. The press has to cancel the
    // timer, or a third record would follow.
    m_session.OnControl(IDC_LINK_CONNECT);
    EXPECT_EQ(m_view.m_timers.count(kLinkTimerReconnect), 0u);
    EXPECT_EQ(Status(), "未连接");
    EXPECT_EQ(m_links.size(), 2u);
}

// An empty reason from the link is shown as 原因不明 instead of a blank. With no try pending, the
// button goes back to 连接, where a waiting reconnect would keep it at 断开.
TEST_F(ClientSessionTest, WithoutReconnectAFailureStaysNamedAndNothingIsTriedAgain) {
    m_session.OnControl(IDC_LINK_CONNECT);
    Link().events.onConnect(false, "", {}, {});
    Pass();
    EXPECT_EQ(Status(), "连接失败：原因不明");
    EXPECT_EQ(m_view.m_timers.count(kLinkTimerReconnect), 0u);
    EXPECT_EQ(m_view.m_text[IDC_LINK_CONNECT], "连接");
}

TEST_F(ClientSessionTest, EventsOfALinkThatWasClosedChangeNothing) {
    m_session.OnControl(IDC_LINK_CONNECT);
    // This reference outlives the link: m_links keeps the record and its callbacks after the
    // session has closed the connection.
    StreamLinkRecord& first = Link();
    m_session.OnControl(IDC_LINK_CONNECT);  // 断开 while connecting
    // A late success followed by a late close, as a link's thread could report them just after 断开.
    // Taking either would move the session out of Idle or change the status.
    first.events.onConnect(true, "", {"127.0.0.1", 1}, {"127.0.0.1", 8000});
    first.events.onClosed("late");
    Pass();
    EXPECT_EQ(m_session.GetState(), CClientSession::State::Idle);
    EXPECT_EQ(Status(), "未连接");
}

// Fills the out buffer to its exact bound, checks that one more piece is refused, then lets the
// link take bytes again and compares all that arrived.
TEST_F(ClientSessionTest, APeerThatDoesNotReadHoldsSendsUpToTheBoundAndGetsThemInOrder) {
    Connected();
    // The link accepts no bytes from here on, so whatever is sent has to wait in the session.
    Link().nTake = 0;
    CFakeControls controls;
    // A send holds at most 16 KB: the bound takes many.
    const std::size_t nPiece = 16384;
    // The later check that OutWaiting equals the bound holds because the bound is a whole number
    // of these pieces.
    const std::size_t nPieces = CClientSession::kMaxOutBytes / nPiece;
    std::string expected;
    std::vector<std::string> statuses;
    InSendDialog(m_view, m_session, controls, [&](IInputHandler&, const InputAction& send) {
        // The loop runs to i == nPieces, one send more than fits. Each piece repeats its own
        // letter, so pieces in the wrong order would show in the comparison.
        for (std::size_t i = 0; i <= nPieces; ++i) {
            const std::string piece(nPiece, static_cast<char>('a' + i % 26));
            statuses.push_back(send(piece, false).strStatus);
            // The last piece is refused as a whole, so it is left out of what the server should
            // get.
            if (i < nPieces) {
                expected += piece;
            }
        }
    });
    ASSERT_EQ(statuses.size(), nPieces + 1);
    // The status reads as sent although the link has taken nothing: bytes accepted into the buffer
    // count as sent for the operator.
    EXPECT_EQ(statuses[0], "已发送 16384 字节");
    EXPECT_EQ(statuses.back(), "发送缓冲已满：服务器没有接收");
    EXPECT_EQ(m_session.OutWaiting(), CClientSession::kMaxOutBytes);
    EXPECT_EQ(Link().sent.size(), 0u);
    ASSERT_EQ(m_view.m_timers.count(kLinkTimerFlush), 1u);

    // It reads again, a little at a time.
    Link().nTake = 300000;
    // Each turn hands over more of the backlog until the session stops its own timer. The cap of
    // ten turns keeps a timer that is not stopped from hanging the test.
    for (int i = 0; i < 10 && m_view.m_timers.count(kLinkTimerFlush) != 0; ++i) {
        m_session.OnTimer(kLinkTimerFlush);
    }
    EXPECT_EQ(m_view.m_timers.count(kLinkTimerFlush), 0u);
    // Compared inside EXPECT_TRUE so that a failure prints the length received instead of two very
    // long texts.
    EXPECT_TRUE(Link().sent == expected) << Link().sent.size();
    EXPECT_EQ(m_session.BytesOut(), CClientSession::kMaxOutBytes);
}

// A repeated send must not outlive its connection, so the failure is provoked from within the open
// dialog, while the repeat is running.
TEST_F(ClientSessionTest, AFailedSendEndsTheConnectionAndItsRepeatedSend) {
    Connected();
    CFakeControls controls;
    controls.m_text[IDC_INPUT_TEXT] = "ping";
    controls.m_text[IDC_INPUT_INTERVAL] = "100";
    InSendDialog(m_view, m_session, controls, [&](IInputHandler& handler, const InputAction&) {
        // Ticking the repeat sends the first text at once: "ping" has reached the link before any
        // turn of the timer.
        handler.OnControl(IDC_INPUT_REPEAT);
        EXPECT_TRUE(m_session.Sender().IsRepeating());
        EXPECT_EQ(Link().sent, "ping");
        // A negative take makes the link's send fail. The next turn of the repeat runs into it,
        // and Pass lets the session act on the end of the connection.
        Link().nTake = -1;
        m_session.OnTimer(kLinkTimerRepeat);
        Pass();
        EXPECT_FALSE(m_session.Sender().IsRepeating());
        EXPECT_EQ(m_session.GetState(), CClientSession::State::Closed);
        EXPECT_EQ(Status(), "连接已断开：发送失败");
        EXPECT_TRUE(Link().bClosed);
    });
}

// Replies depend on the box at the time a chunk is taken: "a" comes before the tick and gets none,
// "b" and "c" get one each.
TEST_F(ClientSessionTest, TheAutomaticReplyAnswersEachChunkOnceItIsOn) {
    Connected();
    Link().events.onReceive("a", 1);
    Pass();
    EXPECT_EQ(Link().sent, "");
    // The view's box is set before the click is reported, as a real check box would have changed
    // by then.
    m_view.m_checked[IDC_CHECK_AUTOREPLY] = true;
    m_session.OnControl(IDC_CHECK_AUTOREPLY);
    Link().events.onReceive("b", 1);
    Link().events.onReceive("c", 1);
    Pass();
    // Two replies of "recv ok" run together, because the stream keeps no boundary between sends.
    EXPECT_EQ(Link().sent, "recv okrecv ok");
    EXPECT_EQ(m_session.ChunksOut(), 2u);

    // A chunk the last connection left in the queue is listed, but not answered on the next.
    Link().events.onReceive("d", 1);
    // No Pass comes between "d" and the disconnect, so the chunk is still queued when its
    // connection ends.
    m_session.OnControl(IDC_LINK_CONNECT);
    Connected();
    EXPECT_EQ(m_session.RecvRows().Count(), 4u);
    // Link() is now the second connection's record. An answer to "d" would show up here, on a peer
    // that did not send it.
    EXPECT_EQ(Link().sent, "");
}

// A flood that the window does not take fast enough holds the receiving thread back; closing
// lets it go at once instead of leaving 断开 waiting on it.
TEST_F(ClientSessionTest, AReceiveWaitingForRoomDoesNotHoldUpDisconnect) {
    Connected();
    std::atomic<bool> bStop{false};
    std::atomic<std::size_t> nPushed{0};
    const std::string chunk(1024, 'x');
    // The callback is copied into the thread, so the loop does not go back to the record for it.
    // The thread itself is stored in the record, where closing the link can join it.
    Link().receiver = std::thread([&, onReceive = Link().events.onReceive] {
        while (!bStop) {
            onReceive(chunk.data(), chunk.size());
            ++nPushed;
        }
    });
    // It stops at the queue's bound, well short of a runaway.
    std::size_t nBefore = 0;
    // Two equal readings 5 ms apart, after at least one push, are taken to mean that the thread is
    // held. The wait ends after about a second at most.
    for (int i = 0; i < 200; ++i) {
        nBefore = nPushed.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (nBefore > 0 && nPushed.load() == nBefore) {
            break;
        }
    }
    EXPECT_LT(nPushed.load(), 2 * CRecvQueue::kMaxPendingBytes / chunk.size());
    // Set before the disconnect: a push that is let go returns into the loop, and without the flag
    // the thread would keep calling and the join would not end.
    bStop = true;
    m_session.OnControl(IDC_LINK_CONNECT);
    EXPECT_TRUE(Link().bClosed);
    // No longer joinable means that the close waited for the thread to finish, not merely that it
    // was told to.
    EXPECT_FALSE(Link().receiver.joinable());
}

// Read nRead's nLength letters, from a generator seeded with nRead: no two rows alike.
std::string ReadOf(std::size_t nRead, std::size_t nLength) {
    // The same arguments give the same bytes, so a test can work out any read again instead of
    // keeping all of them.
    std::string bytes(nLength, 'a');
    // The + 1 keeps read 0 from starting at zero. Unsigned arithmetic wraps, so a large product is
    // well defined.
    std::uint64_t n = 0x9E3779B97F4A7C15ull * (nRead + 1);
    for (char& c : bytes) {
        n = n * 6364136223846793005ull + 1442695040888963407ull;
        // The letter comes from the upper bits, as the low bits of a generator of this kind repeat
        // after short periods.
        c = static_cast<char>('a' + (n >> 33) % 26);
    }
    return bytes;
}

// However long the link's reads, the list shows rows of at most a row's bytes, each read's
// rows in order and starting afresh, and the counts are the rows'.
TEST_F(ClientSessionTest, ReadsAreListedInRowsOfTheServerDialogsSizeInOrder) {
    Connected();
    const std::size_t nRow = CClientSession::kRowBytes;
    // Lengths on both sides of a row's size: nRow fills one row, nRow + 1 needs a second row of
    // one byte, and 3 * nRow + 7 makes four rows, the last of 7 bytes.
    const std::size_t lengths[] = {1, nRow - 1, nRow, nRow + 1, 3 * nRow + 7, 65536};
    std::vector<std::string> expected;
    std::size_t nBytes = 0;
    for (std::size_t nRead = 0; nRead < std::size(lengths); ++nRead) {
        const std::string bytes = ReadOf(nRead, lengths[nRead]);
        Link().events.onReceive(bytes.data(), bytes.size());
        // The cut starts over with each read: a short last row is not filled up with the start of
        // the next read.
        for (std::size_t nAt = 0; nAt < bytes.size(); nAt += nRow) {
            expected.push_back("来自： 127.0.0.1:8000  " + bytes.substr(nAt, nRow));
        }
        nBytes += bytes.size();
    }
    Pass();
    const CRowStore& rows = m_session.RecvRows();
    ASSERT_EQ(rows.Count(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(rows.Text(i), expected[i]) << "row " << i;
    }
    // What arrives is counted by the rows it was cut into, not by the calls of onReceive.
    EXPECT_EQ(m_session.ChunksIn(), expected.size());
    EXPECT_EQ(m_session.BytesIn(), nBytes);

    // Past the list's bound the oldest rows go, counted, and the newest stay in order.
    m_session.OnControl(IDC_BTN_CLEAR);
    // The list was just cleared, so the kept and dropped rows counted below come from the 48 reads
    // that follow and from nothing earlier.
    m_session.RecvRows().SetLimits(2 * nRow, CRecvLog::kMaxBytes);
    const std::size_t nRead = std::size_t{64} * 1024;
    const std::size_t nReads = 48;
    for (std::size_t i = 0; i < nReads; ++i) {
        const std::string bytes = ReadOf(i, nRead);
        Link().events.onReceive(bytes.data(), bytes.size());
        // Taken after each read because this thread is both the link and the owner: at the queue's
        // bound onReceive would wait for room that nobody else makes.
        Pass();
    }
    ASSERT_GT(rows.DroppedCount(), 0u);
    // 48 reads of 65536 bytes are 3145728 bytes in all. Divided by the row size, that is the
    // number of rows, kept or dropped.
    ASSERT_EQ(rows.RowCount() + rows.DroppedCount(), nReads * nRead / nRow);
    for (std::size_t i = 0; i < rows.RowCount(); ++i) {
        // The oldest rows are the ones dropped, so kept row i is row DroppedCount + i of all that
        // came. Dividing by the rows of a read gives the read, and the remainder gives the place
        // in it: with 64 rows to a read, row 130 would be in read 2, starting at 2 * nRow.
        const std::size_t nRow0 = static_cast<std::size_t>(rows.DroppedCount()) + i;
        const std::size_t nAt = nRow0 % (nRead / nRow) * nRow;
        // The store may list notes ahead of its rows, so a row's index starts after NoteEntries.
        // The expected text is generated again from the read's number.
        ASSERT_EQ(
            rows.Text(rows.NoteEntries() + i),
            "来自： 127.0.0.1:8000  " + ReadOf(nRow0 / (nRead / nRow), nRead).substr(nAt, nRow))
            << "row " << i;
    }
}

// The list hears of a pass's rows once, follows the end only while the operator lets it, and
// a pass ends on its bytes however many are waiting, so that input is never held up long.
TEST_F(ClientSessionTest, TheListIsToldOnceAPassAndAPassIsBoundedByItsBytes) {
    Connected();
    const auto frozen = std::chrono::steady_clock::now();
    // With the clock standing still a pass cannot run out of time, so only its bound on bytes can
    // end it.
    m_session.SetClock([frozen] { return frozen; });
    const std::size_t nRead = std::size_t{64} * 1024;
    const std::string bytes(nRead, 'x');
    const std::size_t nChanged = m_view.m_nRowsChanged;
    const std::size_t nFollows = m_view.m_nFollows;
    for (int i = 0; i < 8; ++i) {
        Link().events.onReceive(bytes.data(), bytes.size());
    }
    // One OnWake instead of Pass: false says that this single pass took all eight reads, so one
    // change and one follow are expected for them.
    EXPECT_FALSE(m_session.OnWake());
    EXPECT_EQ(m_session.RecvRows().Count(), 8 * nRead / CClientSession::kRowBytes);
    EXPECT_EQ(m_view.m_nRowsChanged, nChanged + 1);
    EXPECT_EQ(m_view.m_nFollows, nFollows + 1);

    m_view.m_state = {10, 0, 5, false};  // scrolled up: the view stays
    Link().events.onReceive("y", 1);
    EXPECT_FALSE(m_session.OnWake());
    EXPECT_EQ(m_view.m_nRowsChanged, nChanged + 2);
    EXPECT_EQ(m_view.m_nFollows, nFollows + 1);
    EXPECT_FALSE(m_session.OnWake());
    EXPECT_EQ(m_view.m_nRowsChanged, nChanged + 2);  // nothing came: nothing to tell

    // A queue's worth waiting takes more than one pass, though the clock never moves.
    const std::size_t nBefore = m_session.RecvRows().Count();
    // No more than about the queue's bound, since this thread also does the taking and would wait
    // on itself if it pushed far beyond.
    const std::size_t nReads = CRecvQueue::kMaxPendingBytes / nRead;
    for (std::size_t i = 0; i < nReads; ++i) {
        Link().events.onReceive(bytes.data(), bytes.size());
    }
    // True reports that input is still waiting. The first pass took something, but less than all
    // of it.
    EXPECT_TRUE(m_session.OnWake());
    const std::size_t nFirst = m_session.RecvRows().Count() - nBefore;
    EXPECT_GT(nFirst, 0u);
    EXPECT_LT(nFirst, nReads * nRead / CClientSession::kRowBytes);
    Pass();
    // The later passes bring the rest: the total matches what was pushed, so stopping a pass early
    // loses no rows.
    EXPECT_EQ(m_session.RecvRows().Count() - nBefore, nReads * nRead / CClientSession::kRowBytes);
}

// A window that takes nothing stops a link that reads large pieces at the queue's bound;
// once it takes again the link goes on, and every byte arrives once and in order.
TEST_F(ClientSessionTest, AWindowThatDoesNotTakeHoldsTheLinkAndLosesNothing) {
    Connected();
    const std::size_t nRead = std::size_t{64} * 1024;
    const std::size_t nTotal = 160;  // well past the bound, well within the list's
    std::atomic<std::size_t> nPushed{0};
    Link().receiver = std::thread([&, onReceive = Link().events.onReceive] {
        for (std::size_t i = 0; i < nTotal; ++i) {
            const std::string bytes(nRead, static_cast<char>('a' + i % 26));
            onReceive(bytes.data(), bytes.size());
            // Counted after the call returns, so a push still waiting for room is not included.
            ++nPushed;
        }
    });
    std::size_t nHeld = 0;
    for (int i = 0; i < 400; ++i) {
        nHeld = nPushed.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (nHeld > 0 && nPushed.load() == nHeld) {
            break;
        }
    }
    // The allowance of one read is for the push that crosses the bound.
    EXPECT_LE(nHeld * nRead, CRecvQueue::kMaxPendingBytes + nRead);
    EXPECT_LT(nHeld, nTotal);
    // An empty queue is no end here: the thread may just be preparing its next read, so the loop
    // pauses and looks again until the bytes add up. The count of turns limits how long a stuck
    // link can hold the test.
    for (int i = 0; i < 2000 && m_session.BytesIn() < nTotal * nRead; ++i) {
        if (!m_session.OnWake()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // The thread uses locals of this test by reference, so it has to be joined before they go.
    Link().receiver.join();
    Pass();
    ASSERT_EQ(m_session.BytesIn(), nTotal * nRead);
    const CRowStore& rows = m_session.RecvRows();
    const std::size_t nRowsPerRead = nRead / CClientSession::kRowBytes;
    ASSERT_EQ(rows.Count(), nTotal * nRowsPerRead);
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        const std::string strText = rows.Text(i);
        // Each read is one letter repeated, so a row's last byte tells which read it came from.
        // The rows of read 27 end in 'b', as 27 % 26 is 1.
        ASSERT_EQ(strText.back(), static_cast<char>('a' + (i / nRowsPerRead) % 26)) << "row " << i;
    }
}

// Find, hex display, copy, the menu's tick and clear, all run against the same three received
// lines.
TEST_F(ClientSessionTest, ReceiveListToolsWorkOnTheWindowsLines) {
    Connected();
    for (const char* psz : {"alpha", "beta", "gamma"}) {
        Link().events.onReceive(psz, std::strlen(psz));
    }
    Pass();
    m_view.m_selection = {0};
    EXPECT_TRUE(m_session.FindNext("gam"));
    EXPECT_EQ(m_view.m_selection, std::vector<std::size_t>{2});
    EXPECT_TRUE(m_session.RunCommand(ID_RECV_SHOW_HEX));
    m_view.m_selection = {1};
    EXPECT_TRUE(m_session.HandleKey('C', kModCtrl, false));
    // Copy takes the line as the list shows it: in hex, "beta" is 62 65 74 61, with the source in
    // front and a newline after.
    EXPECT_EQ(m_view.m_strClipboard, "来自： 127.0.0.1:8000  62 65 74 61\n");
    // In an edit, Ctrl+C is the edit's.
    m_view.m_strClipboard.clear();
    // The last argument says that the focus is in an edit. False hands the key back, and the
    // clipboard has to stay as it was.
    EXPECT_FALSE(m_session.HandleKey('C', kModCtrl, true));
    EXPECT_EQ(m_view.m_strClipboard, "");
    const std::vector<MenuEntry> menu = m_session.ContextMenu(IDC_LIST_RECV);
    const auto hex = std::find_if(menu.begin(), menu.end(),
                                  [](const MenuEntry& e) { return e.nId == ID_RECV_SHOW_HEX; });
    ASSERT_NE(hex, menu.end());
    EXPECT_TRUE(hex->bChecked);
    m_session.OnControl(IDC_BTN_CLEAR);
    EXPECT_EQ(m_session.RecvRows().Count(), 0u);
}

TEST_F(ClientSessionTest, FindAgainAndTheMenuStateComeFromTheReceiveListsOwnState) {
    Connected();
    for (const char* psz : {"alpha", "beta", "alpine"}) {
        Link().events.onReceive(psz, std::strlen(psz));
    }
    Pass();
    // Asks for a fresh menu each time, since ticks and enabling follow the state of the moment. An
    // id that is not in the menu gives a blank entry instead of a read past the end.
    const auto entry = [this](int nId) {
        const std::vector<MenuEntry> menu = m_session.ContextMenu(IDC_LIST_RECV);
        const auto it = std::find_if(menu.begin(), menu.end(),
                                     [nId](const MenuEntry& e) { return e.nId == nId; });
        return it == menu.end() ? MenuEntry{} : *it;
    };
    EXPECT_EQ(entry(ID_RECV_FIND_NEXT).strAccel, "F3");
    EXPECT_FALSE(entry(ID_RECV_COPY).bEnabled);
    std::vector<std::string> asked;
    // Stands in for the find dialog: it notes the text the dialog would open with and searches for
    // "alp". The empty status means that a line was found.
    m_view.m_onInput = [&](const InputRequest& request, const InputAction& action) {
        asked.push_back(request.strText);
        EXPECT_EQ(action("alp", false).strStatus, "");
    };
    // F3 before any find asks for the text; after it, finds the next line without asking.
    EXPECT_TRUE(m_session.HandleKey(kKeyF3, kModNone, false));
    EXPECT_EQ(m_view.m_selection, std::vector<std::size_t>{0});
    EXPECT_TRUE(m_session.HandleKey(kKeyF3, kModNone, false));
    // The search goes on after the selected line and passes over "beta" to "alpine". The one entry
    // in asked shows that the second F3 used the remembered text.
    EXPECT_EQ(m_view.m_selection, std::vector<std::size_t>{2});
    EXPECT_EQ(asked, std::vector<std::string>{""});
    EXPECT_TRUE(entry(ID_RECV_COPY).bEnabled);
    m_view.m_onInput = nullptr;

    // A save that cannot write is told, and the menu shows a recording only once it runs.
    const fs::path dir = lt::MakeTempDir("lintara_link_tools");
    // The folder does not exist, so the file cannot be created and the save has to fail.
    m_view.m_chosenFile = dir / "no-such-folder" / "x.txt";
    EXPECT_TRUE(m_session.RunCommand(ID_RECV_SAVE));
    ASSERT_EQ(m_view.m_boxes.size(), 1u);
    EXPECT_EQ(m_view.m_boxes[0].rfind("保存失败：", 0), 0u) << m_view.m_boxes[0];
    m_view.m_chosenFile = dir / "rec.txt";
    EXPECT_FALSE(entry(ID_RECV_TO_FILE).bChecked);
    EXPECT_TRUE(m_session.RunCommand(ID_RECV_TO_FILE));
    EXPECT_TRUE(entry(ID_RECV_TO_FILE).bChecked);
    // The chooser starts where the last one ended.
    ASSERT_EQ(m_view.m_fileRequests.size(), 2u);
    // The folder of the last chosen file is offered again even though the save into it failed.
    EXPECT_EQ(m_view.m_fileRequests[1].folder, dir / "no-such-folder");
    // Shut down before the folder is removed, as a recording into it was still on. TearDown calls
    // Shutdown a second time, which the session has to bear.
    m_session.Shutdown();
    fs::remove_all(dir);
}

TEST_F(ClientSessionTest, AFileGoesToAServerThatTakesLittleInOrder) {
    const fs::path dir = lt::MakeTempDir("lintara_link_file");
    std::string bytes(700000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The values run through all 256 bytes before they repeat, NUL included: i = 37 gives 259,
        // stored as 3. A file sent as text would be cut or changed.
        bytes[i] = static_cast<char>(i * 7);
    }
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before the session opens it.
    std::ofstream(dir / "f.bin", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Connected();
    // At 4096 bytes a send, 700000 bytes need at least 171 sends, so the file cannot go in one
    // turn and partly taken pieces have to be carried on.
    Link().nTake = 4096;
    m_view.m_chosenFile = dir / "f.bin";
    CFakeControls controls;
    InSendDialog(m_view, m_session, controls, [&](IInputHandler& handler, const InputAction&) {
        handler.OnControl(IDC_INPUT_FILE);
        // Each turn of the file timer is fired by hand. The cap ends the loop if the sending
        // stalls, and the check after it then fails.
        for (int i = 0; i < 10000 && m_session.Sender().IsSendingFile(); ++i) {
            m_session.OnTimer(kLinkTimerFile);
        }
        EXPECT_FALSE(m_session.Sender().IsSendingFile());
        EXPECT_EQ(controls.m_text[IDC_INPUT_STATUS].rfind("文件已发送", 0), 0u);
    });
    EXPECT_TRUE(Link().sent == bytes);
    fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// UDP

class UdpSessionTest : public ::testing::Test {
protected:
    void SetUp() override { m_session.Init(UdpOptions{}); }
    void TearDown() override { m_session.Shutdown(); }
    void Pass() {
        while (m_session.OnWake()) {
        }
    }
    void Bound() {
        m_session.OnControl(IDC_LINK_BIND);
        ASSERT_TRUE(m_session.IsBound());
    }
    // Opens a dialog of its own for each send and returns the status the operator would see. The
    // text stays empty if no dialog was opened.
    std::string SendNow(const std::string& strText, bool bHex = false) {
        CFakeControls controls;
        std::string strStatus;
        InSendDialog(m_view, m_session, controls, [&](IInputHandler&, const InputAction& send) {
            strStatus = send(strText, bHex).strStatus;
        });
        return strStatus;
    }

    CFakeLinkView m_view;
    // One record serves every link the factory makes, unlike the TCP tests, so sent keeps growing
    // over later binds until a test clears it.
    DatagramLinkRecord m_link;
    CUdpSession m_session{m_view, [this] { return std::make_unique<CFakeDatagramLink>(m_link); }};
};

// Covers both ways of choosing a target: the source of the latest datagram, or the address and
// port in the fields.
TEST_F(UdpSessionTest, EachDatagramIsALineFromItsSourceAndAnswersGoToTheLastSender) {
    Bound();
    EXPECT_EQ(m_link.nAskedPort, 0);
    EXPECT_EQ(m_view.m_text[IDC_LINK_BIND], "关闭");
    EXPECT_EQ(m_view.m_text[IDC_LINK_LOCAL], "本地 [::]:40000");
    m_link.events.onDatagram("one", 3, {"192.0.2.7", 5000});
    // A datagram without bytes still counts as one: it gets a line, and its source becomes the
    // last sender.
    m_link.events.onDatagram("", 0, {"::1", 6000});
    Pass();
    ASSERT_EQ(m_session.RecvRows().Count(), 2u);
    EXPECT_EQ(m_session.RecvRows().Text(0), "来自： 192.0.2.7:5000  one");
    EXPECT_EQ(m_session.RecvRows().Text(1), "来自： [::1]:6000  ");

    m_view.m_checked[IDC_LINK_ANSWER_LAST] = true;
    EXPECT_EQ(SendNow("back"), "已发送 4 字节");
    m_view.m_checked[IDC_LINK_ANSWER_LAST] = false;
    m_view.m_text[IDC_LINK_HOST] = "192.0.2.9";
    m_view.m_text[IDC_LINK_PORT] = "7";
    EXPECT_EQ(SendNow("there"), "已发送 5 字节");
    ASSERT_EQ(m_link.sent.size(), 2u);
    // The later of the two senders gets the answer, not the first.
    EXPECT_EQ(m_link.sent[0].first, (LinkEndpoint{"::1", 6000}));
    EXPECT_EQ(m_link.sent[1].first, (LinkEndpoint{"192.0.2.9", 7}));
    EXPECT_NE(m_session.StatusText().find("接收 2 块 3 字节  |  发送 2 块 9 字节"),
              std::string::npos)
        << m_session.StatusText();
}

TEST_F(UdpSessionTest, SendsThatCannotGoSayWhy) {
    // Literals: a name would wait for the resolver before any of these checks.
    struct Case {
        const char* pszName;
        bool bBind;
        bool bAnswerLast;
        const char* pszHost;
        const char* pszPort;
        std::size_t nBytes;
        std::size_t nFamilyMax;
        long nResult;
        const char* pszStatusStart;
    };
    // Each row breaks one thing. 1300 bytes exceed the family's 1200 and are refused with both
    // numbers. 2000 bytes pass the family's 65507 but not the fake path's 1500, so that refusal
    // comes from the link and names no limit. Results 0 and -1 stand for a full system buffer and
    // a failed send.
    const Case cases[] = {
        {"unbound", false, false, "192.0.2.7", "7", 3, 65507, 1, "未绑定"},
        {"no sender yet", true, true, "192.0.2.7", "7", 3, 65507, 1, "还没有收到数据报"},
        {"no host", true, false, " ", "7", 3, 65507, 1, "请输入目标地址"},
        {"bad port", true, false, "192.0.2.7", "0", 3, 65507, 1, "目标端口须为"},
        {"over the family", true, false, "192.0.2.7", "7", 1300, 1200, 1,
         "数据报过大：1300 字节超过此路径能发送的上限 1200 字节"},
        {"over the path", true, false, "192.0.2.7", "7", 2000, 65507, 1,
         "数据报过大：2000 字节超过此路径能发送的，未发送"},
        {"no room", true, false, "192.0.2.7", "7", 3, 65507, 0, "系统发送缓冲已满"},
        {"unreachable", true, false, "192.0.2.7", "7", 3, 65507, -1,
         "发送失败：Network is unreachable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The button toggles, so it is pressed only where the state differs from what the case
        // wants: once, on the way from the first case to the second.
        if (c.bBind != m_session.IsBound()) {
            m_session.OnControl(IDC_LINK_BIND);
        }
        m_link.nPathMax = 1500;
        m_link.nMax = c.nFamilyMax;
        m_link.nResult = c.nResult;
        m_link.sent.clear();
        m_view.m_checked[IDC_LINK_ANSWER_LAST] = c.bAnswerLast;
        m_view.m_text[IDC_LINK_HOST] = c.pszHost;
        m_view.m_text[IDC_LINK_PORT] = c.pszPort;
        const std::string strStatus = SendNow(std::string(c.nBytes, 'z'));
        EXPECT_EQ(strStatus.rfind(c.pszStatusStart, 0), 0u) << strStatus;
        EXPECT_TRUE(m_link.sent.empty());
    }
    // None of the eight refused sends may have been counted as output.
    EXPECT_EQ(m_session.BytesOut(), 0u);
}

TEST_F(UdpSessionTest, BroadcastIsOffUnlessAskedAndARefusalUnticksIt) {
    Bound();
    // Binding sets the option explicitly to off instead of leaving it as the system has it.
    EXPECT_EQ(m_link.broadcast, std::vector<bool>{false});
    m_view.m_checked[IDC_LINK_BROADCAST] = true;
    m_session.OnControl(IDC_LINK_BROADCAST);
    EXPECT_EQ(m_link.broadcast, (std::vector<bool>{false, true}));
    EXPECT_TRUE(m_view.m_boxes.empty());

    m_link.bBroadcastRefused = true;
    m_session.OnControl(IDC_LINK_BROADCAST);
    // The box was still ticked from before. After a refusal it has to show what the socket really
    // does.
    EXPECT_FALSE(m_view.m_checked[IDC_LINK_BROADCAST]);
    ASSERT_EQ(m_view.m_boxes.size(), 1u);
    EXPECT_EQ(m_view.m_boxes[0], "无法允许广播：Permission denied");
}

TEST_F(UdpSessionTest, BindFailureIsNamedAndTheLocalPortIsChecked) {
    m_view.m_text[IDC_LINK_LOCAL_PORT] = "65536";
    m_session.OnControl(IDC_LINK_BIND);
    // Still -1, so the port was refused before any link was asked to bind.
    EXPECT_EQ(m_link.nAskedPort, -1);
    EXPECT_EQ(m_view.m_nFocus, IDC_LINK_LOCAL_PORT);
    m_view.m_text[IDC_LINK_LOCAL_PORT] = "9000";
    m_link.strBindFailure = "Address already in use";
    m_session.OnControl(IDC_LINK_BIND);
    EXPECT_EQ(m_link.nAskedPort, 9000);
    EXPECT_FALSE(m_session.IsBound());
    EXPECT_EQ(m_session.StatusText(), "未绑定（绑定失败：Address already in use）");
    EXPECT_EQ(m_view.m_text[IDC_LINK_BIND], "绑定");
}

// A datagram that finds the queue full is dropped and counted instead of waited for. That is why
// this test can push twice the bound from the owner's own thread.
TEST_F(UdpSessionTest, AFloodBeyondTheQueueIsCountedNotKeptAndRepliesGoToEachSource) {
    Bound();
    m_view.m_checked[IDC_CHECK_AUTOREPLY] = true;
    m_session.OnControl(IDC_CHECK_AUTOREPLY);
    const std::string datagram(1400, 'f');
    const std::size_t nSent = 2 * CRecvQueue::kMaxPendingBytes / datagram.size();
    for (std::size_t i = 0; i < nSent; ++i) {
        const LinkEndpoint from{"10.0.0." + std::to_string(1 + i % 200), 1000};
        m_link.events.onDatagram(datagram.data(), datagram.size(), from);
    }
    EXPECT_GT(m_session.Dropped(), 0u);
    Pass();
    const std::uint64_t nListed = m_session.RecvRows().RowCount();
    // Every datagram is accounted for, either as a line or in the dropped count.
    EXPECT_EQ(nListed + m_session.Dropped(), nSent);
    EXPECT_LE(nListed * datagram.size(), CRecvQueue::kMaxPendingBytes + datagram.size());
    EXPECT_NE(m_session.StatusText().find("丢弃 " + std::to_string(m_session.Dropped())),
              std::string::npos);
    ASSERT_EQ(m_link.sent.size(), nListed);
    EXPECT_EQ(m_link.sent[1].first, (LinkEndpoint{"10.0.0.2", 1000}));
    EXPECT_EQ(m_link.sent[1].second, "recv ok");
}

// ---------------------------------------------------------------------------------------------
// The texts of the ends, and what is remembered

// Until the resolver has answered on its worker and the window has taken the answer.
void PassUntilResolved(CUdpSession& session) {
    // Waits at most about ten seconds. The loop may give up, so callers check IsResolving
    // afterwards.
    for (int i = 0; i < 2000 && session.IsResolving(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (session.OnWake()) {
        }
    }
}

// The answer is taken in OnWake, which is not called between the first two sends, so both are held
// however fast the resolver is.
TEST_F(UdpSessionTest, ANameResolvesOffTheOwnersThreadAndTheSendsMadeMeanwhileGoOnce) {
    Bound();
    m_view.m_text[IDC_LINK_HOST] = "localhost";
    m_view.m_text[IDC_LINK_PORT] = "7";
    EXPECT_EQ(SendNow("one"), "正在解析 localhost：解析完成后发送");
    EXPECT_EQ(SendNow("two"), "正在解析 localhost：解析完成后发送");
    EXPECT_TRUE(m_link.sent.empty());
    EXPECT_EQ(m_view.m_timers.count(kLinkTimerResolve), 1u);
    PassUntilResolved(m_session);
    ASSERT_FALSE(m_session.IsResolving());
    EXPECT_EQ(m_view.m_timers.count(kLinkTimerResolve), 0u);
    ASSERT_EQ(m_link.sent.size(), 2u);
    // localhost may resolve to either family, so the test accepts both but wants the same address
    // for both held sends.
    const std::string strAddress = m_link.sent[0].first.address;
    EXPECT_TRUE(strAddress == "127.0.0.1" || strAddress == "::1") << strAddress;
    EXPECT_EQ(m_link.sent[0], (std::pair<LinkEndpoint, std::string>{{strAddress, 7}, "one"}));
    EXPECT_EQ(m_link.sent[1], (std::pair<LinkEndpoint, std::string>{{strAddress, 7}, "two"}));
    EXPECT_EQ(m_session.BytesOut(), 6u);
    EXPECT_NE(m_session.StatusText().find("localhost = " + strAddress), std::string::npos)
        << m_session.StatusText();
    // Known now: the next send goes at once.
    EXPECT_EQ(SendNow("three"), "已发送 5 字节");
    EXPECT_EQ(m_link.sent.size(), 3u);
}

TEST_F(UdpSessionTest, ANameThatDoesNotResolveInTimeIsNamedAndItsSendsStop) {
    struct Case {
        const char* pszName;
        const char* pszHost;
        bool bTimeOut;  // the resolver is given up before it answers
        const char* pszWhy;
    };
    // .invalid is a name reserved never to resolve. The timeout case uses a name that would
    // resolve and gives up on it first.
    const Case cases[] = {
        {"no such name", "no-such-host.invalid", false, "无法解析地址 no-such-host.invalid："},
        {"no answer in time", "localhost", true, "无法解析地址 localhost：5 秒内没有结果"},
    };
    Bound();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_link.sent.clear();
        m_view.m_text[IDC_LINK_HOST] = c.pszHost;
        m_view.m_text[IDC_LINK_PORT] = "7";
        CFakeControls controls;
        controls.m_text[IDC_INPUT_TEXT] = "ping";
        controls.m_text[IDC_INPUT_INTERVAL] = "100";
        InSendDialog(m_view, m_session, controls, [&](IInputHandler& handler, const InputAction&) {
            // The first send starts the lookup and is held. The timer turn below adds a second,
            // which makes the two unsent datagrams named in the status.
            handler.OnControl(IDC_INPUT_REPEAT);
            // A turn while the name resolves waits for it instead of stopping the repeat.
            m_session.OnTimer(kLinkTimerRepeat);
            EXPECT_TRUE(m_session.Sender().IsRepeating());
            EXPECT_TRUE(m_session.IsResolving());
            if (c.bTimeOut) {
                // Firing the timer by hand stands for the five seconds running out, so the test
                // need not wait for them.
                m_session.OnTimer(kLinkTimerResolve);
            }
            PassUntilResolved(m_session);
            EXPECT_FALSE(m_session.IsResolving());
            EXPECT_FALSE(m_session.Sender().IsRepeating());
            EXPECT_EQ(controls.m_text[IDC_INPUT_STATUS].rfind(c.pszWhy, 0), 0u)
                << controls.m_text[IDC_INPUT_STATUS];
        });
        EXPECT_NE(m_session.StatusText().find(c.pszWhy), std::string::npos)
            << m_session.StatusText();
        EXPECT_NE(m_session.StatusText().find("2 个数据报未发送"), std::string::npos)
            << m_session.StatusText();
        EXPECT_TRUE(m_link.sent.empty());
    }
    EXPECT_EQ(m_session.BytesOut(), 0u);
}

TEST(UdpSessionClose, AWindowClosedWhileANameResolvesSendsNothingAndDoesNotWait) {
    CFakeLinkView view;
    DatagramLinkRecord link;
    UdpOptions options;
    options.strHost = "localhost";
    options.strPort = "7";
    // Repeated because the worker's timing varies: over the rounds, the close can meet a lookup
    // still running or an answer already posted.
    for (int i = 0; i < 20; ++i) {
        auto pSession = std::make_unique<CUdpSession>(
            view, [&link] { return std::make_unique<CFakeDatagramLink>(link); });
        pSession->Init(options);
        pSession->OnControl(IDC_LINK_BIND);
        EXPECT_FALSE(pSession->Sender().SendNow("x", false).strStatus.empty());
        EXPECT_TRUE(pSession->IsResolving());
        // Every other time the answer may already be posted and waiting.
        if (i % 2 == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        pSession->Shutdown();
        // The session is destroyed while the view and the record live on, so a send made too late
        // would still be seen in link.sent.
        pSession.reset();
    }
    EXPECT_TRUE(link.sent.empty());
}

TEST(LinkText, EndpointTextsReadBackAndNothingElseDoes) {
    // An IPv6 address has to gain brackets and lose them again. The scope after % and the port 0
    // must survive the round trip as well.
    const LinkEndpoint ends[] = {{"127.0.0.1", 80}, {"::1", 65535}, {"fe80::1%2", 0}};
    for (const LinkEndpoint& end : ends) {
        EXPECT_EQ(ParseEndpointText(EndpointText(end)), end) << EndpointText(end);
    }
    // "::1:80" is refused because without brackets it cannot be told where the address ends. 70000
    // and -1 lie outside the range of a port.
    for (const char* psz : {"", ":80", "1.2.3.4", "1.2.3.4:", "::1:80", "[::1]80", "[::1]:x",
                            "a:70000", "[::1", "a:-1"}) {
        EXPECT_FALSE(ParseEndpointText(psz)) << psz;
    }
}

TEST(LinkRemembered, EachKindKeepsItsOptionsAndBadValuesKeepTheDefaults) {
    CMapSettings settings;
    ClientOptions client;
    client.strHost = "device.local";
    client.strPort = "502";
    client.bReconnect = true;
    client.strReconnectSecs = "30";
    client.common.bAutoReply = true;
    // The length is given because the reply holds a NUL, at which a plain literal would end.
    client.common.reply = std::string("\x01\x00", 2);
    client.common.bShowHex = true;
    client.common.history = {"text:a", "hex:01"};
    UdpOptions udp;
    udp.strLocalPort = "9000";
    udp.strHost = "192.0.2.255";
    udp.bBroadcast = true;
    udp.bAnswerLast = true;
    WriteClientOptions(settings, client);
    WriteUdpOptions(settings, udp);
    WriteOpenLinkWindows(settings, {2, 1});

    // One counter runs through all three readers, so zero means that no value in the whole store
    // was refused.
    std::size_t nUnread = 0;
    const ClientOptions c = ReadClientOptions(settings, nUnread);
    const UdpOptions u = ReadUdpOptions(settings, nUnread);
    const OpenLinkWindows open = ReadOpenLinkWindows(settings, nUnread);
    EXPECT_EQ(nUnread, 0u);
    EXPECT_EQ(c.strHost, "device.local");
    EXPECT_EQ(c.strPort, "502");
    EXPECT_TRUE(c.bReconnect);
    EXPECT_EQ(c.strReconnectSecs, "30");
    EXPECT_TRUE(c.common.bAutoReply);
    EXPECT_EQ(c.common.reply, client.common.reply);
    EXPECT_TRUE(c.common.bShowHex);
    EXPECT_FALSE(c.common.bShowTime);
    EXPECT_EQ(c.common.history, client.common.history);
    EXPECT_EQ(u.strLocalPort, "9000");
    EXPECT_EQ(u.strHost, "192.0.2.255");
    EXPECT_TRUE(u.bBroadcast);
    EXPECT_TRUE(u.bAnswerLast);
    // The client's automatic reply was on. That it is off here shows that each kind keeps its own
    // copy of the common options.
    EXPECT_FALSE(u.common.bAutoReply);
    EXPECT_EQ(open.nClients, 2);
    EXPECT_EQ(open.nUdp, 1);

    const std::pair<const char*, const char*> bad[] = {
        {"tcpclient/port", "0"},           {"tcpclient/port", "x"},    {"tcpclient/reconnect", "2"},
        {"tcpclient/reconnect_secs", "0"}, {"tcpclient/reply", "zz"},  {"tcpclient/host", "\xff"},
        {"udp/local_port", "65536"},       {"windows/tcpclient", "9"},
    };
    for (const auto& [pszKey, pszValue] : bad) {
        SCOPED_TRACE(pszKey);
        // A new store holds the one bad value and no other key. The count of exactly one also
        // shows that missing keys are not counted as bad.
        CMapSettings one;
        one.m_values[pszKey] = pszValue;
        std::size_t nBad = 0;
        const ClientOptions dc = ReadClientOptions(one, nBad);
        const UdpOptions du = ReadUdpOptions(one, nBad);
        const OpenLinkWindows dopen = ReadOpenLinkWindows(one, nBad);
        EXPECT_EQ(nBad, 1u);
        EXPECT_EQ(dc.strHost, ClientOptions{}.strHost);
        EXPECT_EQ(dc.strPort, ClientOptions{}.strPort);
        EXPECT_FALSE(dc.bReconnect);
        EXPECT_EQ(dc.strReconnectSecs, ClientOptions{}.strReconnectSecs);
        EXPECT_EQ(dc.common.reply, LinkCommonOptions{}.reply);
        EXPECT_EQ(du.strLocalPort, UdpOptions{}.strLocalPort);
        EXPECT_EQ(dopen.nClients, 0);
    }
}

TEST(LinkRemembered, AWindowStartsWithItsOptionsAndGivesBackWhatTheOperatorChanged) {
    CFakeLinkView view;
    // The factory returns no link, which is enough because this window is not asked to connect.
    CClientSession session{view, [] { return std::unique_ptr<IStreamLink>(); }};
    ClientOptions options;
    options.strHost = "10.1.1.1";
    options.common.bShowTime = true;
    options.common.bAutoReply = true;
    session.Init(options);
    EXPECT_EQ(view.m_text[IDC_LINK_HOST], "10.1.1.1");
    EXPECT_TRUE(view.m_checked[IDC_CHECK_AUTOREPLY]);
    EXPECT_TRUE(session.GetRecvView().bTime);
    view.m_text[IDC_LINK_PORT] = "1234";
    // The command toggles, and time was on from the options, so this turns it off.
    session.RunCommand(ID_RECV_SHOW_TIME);
    // The port was changed in the view alone, so Options has to read the field when asked instead
    // of returning what Init was given.
    const ClientOptions back = session.Options();
    EXPECT_EQ(back.strPort, "1234");
    EXPECT_FALSE(back.common.bShowTime);
    EXPECT_TRUE(back.common.bAutoReply);
    session.Shutdown();
}

}  // namespace
