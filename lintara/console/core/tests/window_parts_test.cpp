// window_parts_test.cpp - the parts of the console that shape its window, without a window:
// the status line against a real listener, following the newest line, the resize rules of
// dialog 102, and what is remembered between runs.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "console_session.h"
#include "dialog_layout.h"
#include "dialog_templates.h"
#include "fake_view.h"
#include "lintara/testing/peer.h"
#include "remembered.h"
#include "resource_ids.h"
#include "settings.h"

namespace {

using lt::CPeer;

// Settings in memory; Flush can be made to fail.
class CMapSettings : public ISettings {
public:
    std::optional<std::string> Read(const std::string& strKey) const override {
        const auto it = m_values.find(strKey);
        return it == m_values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void Write(const std::string& strKey, const std::string& strValue) override {
        m_values[strKey] = strValue;
    }
    void Remove(const std::string& strKey) override { m_values.erase(strKey); }
    bool Flush() override {
        ++m_nFlushes;
        return m_bFlushWorks;
    }

    std::map<std::string, std::string> m_values;
    int m_nFlushes = 0;
    bool m_bFlushWorks = true;
};

class WindowPartsTest : public testing::Test {
protected:
    void SetUp() override { m_view.m_pSession = &m_session; }
    void Init() { m_session.Init(); }

    std::string Shown() { return m_view.m_text[IDC_STATUS_LINE]; }

    void Chunk(const std::string& bytes) {
        RecvChunk chunk;
        chunk.address = "10.0.0.1";
        chunk.bytes = bytes;
        m_session.HandleChunk(chunk);
    }

    CFakeView m_view;
    CConsoleSession m_session{m_view};
};

// ---------------------------------------------------------------------------------------------
// The status line

TEST_F(WindowPartsTest, StatusLineNamesThePortTheListenerBound) {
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
        m_session.OnBnClickedListen();
        if (!m_view.m_boxes.empty() && c.nExpected == 34463) {
            // Another program holds it: the reason is shown then, which the next test covers.
            m_view.m_boxes.clear();
            continue;
        }
        ASSERT_TRUE(m_view.m_boxes.empty()) << m_view.m_boxes.front().strText;
        const int nBound = m_session.Listener().BoundPort();
        ASSERT_GT(nBound, 0);
        if (c.nExpected != 0) {
            EXPECT_EQ(nBound, c.nExpected);
        }
        EXPECT_EQ(Shown().rfind("正在监听 0.0.0.0:" + std::to_string(nBound) + "  |  客户端 0", 0),
                  0u)
            << Shown();
        CPeer peer;
        EXPECT_TRUE(peer.Open(nBound)) << "nothing listens on the port the line names";
        m_session.OnBnClickedClose();
        EXPECT_EQ(Shown(), "未监听");
    }
}

TEST_F(WindowPartsTest, FailedListenShowsTheSystemsReasonBesideTheUnchangedBox) {
    Init();
    CTcpListener holder;
    holder.m_nPort = 0;
    ASSERT_EQ(holder.Open(), 1);
    const int nPort = holder.BoundPort();
    m_view.m_text[IDC_EDIT_PORT] = std::to_string(nPort);
    m_session.OnBnClickedListen();
    ASSERT_EQ(m_view.m_boxes.size(), 1u);
    EXPECT_EQ(m_view.m_boxes[0].strText, "监听失败");
    EXPECT_EQ(Shown(), "未监听（端口 " + std::to_string(nPort) + " 监听失败：" +
                           std::strerror(EADDRINUSE) + "）");
    // Once the port is free, the next 监听 says so.
    holder.Close(1, L"");
    m_session.OnBnClickedListen();
    EXPECT_EQ(Shown().rfind("正在监听 0.0.0.0:" + std::to_string(nPort), 0), 0u) << Shown();
    m_session.OnBnClickedClose();
}

TEST_F(WindowPartsTest, TrafficIsCountedPerChunkAndShownOnlyAtTheTick) {
    Init();
    m_view.m_text[IDC_EDIT_PORT] = "0";
    m_session.OnBnClickedListen();
    ASSERT_TRUE(m_view.m_boxes.empty());
    const std::string strHead =
        "正在监听 0.0.0.0:" + std::to_string(m_session.Listener().BoundPort());
    m_view.m_checked[IDC_CHECK_AUTOREPLY] = true;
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
    m_session.SetActivitySource([&] { return strActivity; });
    strActivity = "定时发送：每 100 ms 发往全部客户端";
    m_session.OnStatusTick();
    EXPECT_EQ(Shown(), strHead + "  |  客户端 0  |  接收 2 块 1029 字节  |  发送 0 块 0 字节  |  " +
                           strActivity);
    strActivity.clear();
    m_session.OnStatusTick();
    EXPECT_EQ(Shown().find("定时发送"), std::string::npos);

    // A new 监听 counts from zero.
    m_session.OnBnClickedClose();
    m_session.OnBnClickedListen();
    EXPECT_NE(Shown().find("接收 0 块 0 字节"), std::string::npos) << Shown();
    m_session.OnBnClickedClose();
}

TEST_F(WindowPartsTest, SentBytesAreCountedForRealConnections) {
    Init();
    m_view.m_text[IDC_EDIT_PORT] = "0";
    m_session.OnBnClickedListen();
    m_view.m_checked[IDC_CHECK_AUTOREPLY] = true;
    CPeer peer;
    ASSERT_TRUE(peer.Open(m_session.Listener().BoundPort()));
    ASSERT_TRUE(peer.SendAll("ping"));
    ASSERT_TRUE(lt::Eventually([&] {
        m_view.Pass();
        return m_session.Roster().Count() == 1 && m_session.RecvRows().Count() == 1;
    }));
    EXPECT_EQ(peer.Receive(7), "recv ok");
    m_session.OnStatusTick();
    EXPECT_NE(Shown().find("客户端 1  |  接收 1 块 4 字节  |  发送 1 块 7 字节"), std::string::npos)
        << Shown();

    // Chunks of two clients in one pass: each client's replies come in order, whole, and are
    // counted per chunk.
    CPeer other;
    ASSERT_TRUE(other.Open(m_session.Listener().BoundPort()));
    ASSERT_TRUE(lt::Eventually([&] {
        m_view.Pass();
        return m_session.Roster().Count() == 2;
    }));
    const ClientEntry first = m_session.Roster().Entry(0);
    const ClientEntry second = m_session.Roster().Entry(1);
    for (const ClientEntry* pFrom : {&first, &first, &first, &second, &first}) {
        CConsoleSession::OnClientReceive(&m_session, pFrom->pClient, "x", 1);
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
    m_session.OnBnClickedClose();
}

// ---------------------------------------------------------------------------------------------
// Following the newest line

TEST_F(WindowPartsTest, NewLinesAreFollowedOnlyWhileTheEndIsInViewAndNothingIsSelected) {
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

// ---------------------------------------------------------------------------------------------
// The resizable dialog

TEST(DialogLayout, AtTheTemplatesSizeEveryControlStaysAndLargerNoneOverlaps) {
    const DlgTemplate* pTmpl = FindDlgTemplate(IDD_LINTARA_DIALOG);
    ASSERT_NE(pTmpl, nullptr);
    ASSERT_NE(pTmpl->nStyle & kDlgResizable, 0u);
    ASSERT_NE(pTmpl->pResize, nullptr);
    // Pixels as a front end has them: two per dialog unit across, 15 per 8 down.
    std::vector<CtlRect> initial;
    for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
        const DlgControl& c = pTmpl->pControls[i];
        initial.push_back({c.x * 2, c.y * 15 / 8, c.cx * 2, c.cy * 15 / 8});
    }
    const auto overlap = [](const CtlRect& a, const CtlRect& b) {
        return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
    };
    const auto inside = [](const CtlRect& inner, const CtlRect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y &&
               inner.x + inner.cx <= outer.x + outer.cx && inner.y + inner.cy <= outer.y + outer.cy;
    };
    for (const auto& [dx, dy] :
         {std::pair{0, 0}, {1, 1}, {37, 0}, {0, 53}, {640, 480}, {1913, 1177}}) {
        SCOPED_TRACE(testing::Message() << dx << "x" << dy);
        std::vector<CtlRect> now;
        for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
            now.push_back(ResizedRect(initial[i], &pTmpl->pResize[i], dx, dy));
            if (dx == 0 && dy == 0) {
                EXPECT_EQ(now[i], initial[i]) << "control " << i;
            }
            // Within the client area, every control keeps at least its template size.
            EXPECT_LE(now[i].x + now[i].cx, pTmpl->cx * 2 + dx) << "control " << i;
            EXPECT_LE(now[i].y + now[i].cy, pTmpl->cy * 15 / 8 + dy) << "control " << i;
            EXPECT_GE(now[i].cx, initial[i].cx);
            EXPECT_GE(now[i].cy, initial[i].cy);
        }
        // What stood apart stays apart; what was inside a frame stays inside it.
        for (std::size_t i = 0; i < now.size(); ++i) {
            for (std::size_t j = i + 1; j < now.size(); ++j) {
                if (!overlap(initial[i], initial[j])) {
                    EXPECT_FALSE(overlap(now[i], now[j])) << "controls " << i << " and " << j;
                }
                if (inside(initial[i], initial[j])) {
                    EXPECT_TRUE(inside(now[i], now[j])) << i << " left frame " << j;
                }
                if (inside(initial[j], initial[i])) {
                    EXPECT_TRUE(inside(now[j], now[i])) << j << " left frame " << i;
                }
            }
        }
        // The receive list takes all the extra, the client list the extra width.
        const auto at = [&](int nId) {
            for (std::size_t i = 0; i < pTmpl->nControls; ++i) {
                if (pTmpl->pControls[i].nId == nId) {
                    return i;
                }
            }
            return pTmpl->nControls;
        };
        const std::size_t nRecv = at(IDC_LIST_RECV);
        const std::size_t nClients = at(IDC_LIST_CLIENTS);
        ASSERT_LT(nRecv, now.size());
        ASSERT_LT(nClients, now.size());
        EXPECT_EQ(now[nRecv].cx - initial[nRecv].cx, dx);
        EXPECT_EQ(now[nRecv].cy - initial[nRecv].cy, dy);
        EXPECT_EQ(now[nClients].cx - initial[nClients].cx, dx);
        EXPECT_EQ(now[nClients].cy, initial[nClients].cy);
        EXPECT_EQ(now[at(IDC_STATUS_LINE)].y - initial[at(IDC_STATUS_LINE)].y, dy);
    }
}

// ---------------------------------------------------------------------------------------------
// Remembered settings

TEST(Remembered, WhatIsWrittenReadsBackAndTheHistoryKeepsTwentyNewestFirst) {
    CMapSettings settings;
    EXPECT_EQ(ReadRemembered(settings).strPort, "8000") << "an empty store gives the defaults";
    Remembered r;
    r.strPort = "99999";
    r.bAutoReply = true;
    r.reply = std::string("\x00\x01ok\r\n", 6);
    r.bShowTime = true;
    r.bShowHex = true;
    r.windowSize = std::make_pair(1200, 900);
    r.folder = "/tmp/日志";
    for (int i = 0; i < 25; ++i) {
        r.history.push_back("entry " + std::to_string(i));
    }
    ASSERT_TRUE(WriteRemembered(settings, r));
    const Remembered back = ReadRemembered(settings);
    EXPECT_EQ(back.strPort, "99999");
    EXPECT_TRUE(back.bAutoReply);
    EXPECT_EQ(back.reply, r.reply);
    EXPECT_TRUE(back.bShowTime);
    EXPECT_TRUE(back.bShowHex);
    EXPECT_EQ(back.windowSize, r.windowSize);
    EXPECT_EQ(back.folder, r.folder);
    ASSERT_EQ(back.history.size(), 20u);
    EXPECT_EQ(back.history.front(), "entry 0");
    EXPECT_EQ(back.history.back(), "entry 19");

    // A shorter list leaves none of the longer one's tail behind.
    r.history = {"a", "b"};
    ASSERT_TRUE(WriteRemembered(settings, r));
    EXPECT_EQ(ReadRemembered(settings).history, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(settings.m_values.count("history/2"), 0u);

    settings.m_bFlushWorks = false;
    EXPECT_FALSE(WriteRemembered(settings, r));
}

TEST(Remembered, ValuesThatDoNotReadGiveTheirDefaults) {
    const Remembered defaults;
    const struct {
        const char* pszKey;
        std::string strValue;
    } cases[] = {
        {"port", "abc"},
        {"port", ""},
        {"port", std::string(30, '1')},
        {"port", "\xff\xfe"},
        {"autoreply", "yes"},
        {"reply", "zz"},
        {"reply", ""},
        {"reply", "4"},
        {"show_time", "2"},
        {"show_hex", ""},
        {"window/width", "-5"},
        {"window/width", "0"},
        {"window/width", "99999999999"},
        {"window/width", "12px"},
        {"folder", "\xc0\x80"},
        {"history/0", "\xff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pszKey) + " = " + c.strValue);
        CMapSettings settings;
        settings.m_values = {{"window/width", "800"}, {"window/height", "600"}};
        settings.m_values[c.pszKey] = c.strValue;
        const Remembered r = ReadRemembered(settings);
        EXPECT_EQ(r.strPort, defaults.strPort);
        EXPECT_EQ(r.bAutoReply, defaults.bAutoReply);
        EXPECT_EQ(r.reply, defaults.reply);
        EXPECT_EQ(r.bShowTime, defaults.bShowTime);
        EXPECT_EQ(r.bShowHex, defaults.bShowHex);
        EXPECT_EQ(r.folder, defaults.folder);
        EXPECT_TRUE(r.history.empty());
        if (std::string(c.pszKey) == "window/width") {
            EXPECT_FALSE(r.windowSize.has_value()) << "half a size is no size";
        } else {
            EXPECT_EQ(r.windowSize, std::make_pair(800, 600));
        }
    }
}

// A size remembered on a larger screen is cut to what this one shows, each way on its own.
TEST(RememberedSize, IsCutToTheLargestClientAreaThisScreenShows) {
    const struct {
        DialogSize remembered, largest, shown;
    } cases[] = {
        {{900, 700}, {1920, 1050}, {900, 700}},   {{1920, 1050}, {1920, 1050}, {1920, 1050}},
        {{2500, 1400}, {1260, 690}, {1260, 690}}, {{2500, 600}, {1260, 690}, {1260, 600}},
        {{800, 1400}, {1260, 690}, {800, 690}},
    };
    for (const auto& c : cases) {
        CMapSettings settings;
        settings.m_values = {{"window/width", std::to_string(c.remembered.cx)},
                             {"window/height", std::to_string(c.remembered.cy)}};
        CFakeView view;
        CConsoleSession session{view};
        view.m_pSession = &session;
        view.m_largest = c.largest;
        session.UseSettings(&settings);
        session.Init();
        EXPECT_EQ(view.m_size, c.shown) << c.remembered.cx << "x" << c.remembered.cy << " on "
                                        << c.largest.cx << "x" << c.largest.cy;
        session.Shutdown();
    }
}

TEST_F(WindowPartsTest, SessionShowsWhatWasRememberedAndWritesWhatIsShown) {
    CMapSettings settings;
    settings.m_values = {{"port", "99999"},        {"autoreply", "1"},
                         {"reply", "41 42"},       {"show_time", "1"},
                         {"show_hex", "0"},        {"window/width", "900"},
                         {"window/height", "700"}, {"folder", "/tmp/saved"},
                         {"history/0", "newest"},  {"history/1", "older"}};
    std::vector<std::string> history;
    m_session.SetHistoryHooks([&] { return history; },
                              [&](std::vector<std::string> entries) { history = entries; });
    m_session.UseSettings(&settings);
    Init();
    EXPECT_EQ(m_view.m_text[IDC_EDIT_PORT], "99999");
    EXPECT_EQ(m_session.m_nPort, 99999u);
    EXPECT_TRUE(m_view.m_checked[IDC_CHECK_AUTOREPLY]);
    EXPECT_EQ(m_session.GetReply(), "AB");
    EXPECT_EQ(m_view.m_strReplyTip, "回复内容：AB");
    EXPECT_TRUE(m_session.IsTimeShown());
    EXPECT_FALSE(m_session.IsHexShown());
    EXPECT_EQ(m_view.m_size, (DialogSize{900, 700}));
    EXPECT_EQ(history, (std::vector<std::string>{"newest", "older"}));

    // A save starts in the remembered folder; the folder chosen is the next one remembered.
    m_view.m_chosenFile = "/tmp/elsewhere/接收区.txt";
    m_session.ChooseSaveFile();
    ASSERT_EQ(m_view.m_fileRequests.size(), 1u);
    EXPECT_EQ(m_view.m_fileRequests[0].folder, "/tmp/saved");
    m_view.m_boxes.clear();

    m_view.m_text[IDC_EDIT_PORT] = "4321";
    m_view.m_checked[IDC_CHECK_AUTOREPLY] = false;
    m_session.ToggleHex();
    m_view.m_size = {1000, 800};
    history.insert(history.begin(), "newer still");
    m_session.OnCancel();
    EXPECT_EQ(settings.m_nFlushes, 1);
    EXPECT_EQ(settings.m_values["port"], "4321");
    EXPECT_EQ(settings.m_values["autoreply"], "0");
    EXPECT_EQ(settings.m_values["reply"], "41 42");
    EXPECT_EQ(settings.m_values["show_time"], "1");
    EXPECT_EQ(settings.m_values["show_hex"], "1");
    EXPECT_EQ(settings.m_values["window/width"], "1000");
    EXPECT_EQ(settings.m_values["window/height"], "800");
    EXPECT_EQ(settings.m_values["folder"], "/tmp/elsewhere");
    EXPECT_EQ(settings.m_values["history/0"], "newer still");
    EXPECT_EQ(settings.m_values["history/2"], "older");

    // A port text that does not read is not kept over the last good one.
    m_view.m_text[IDC_EDIT_PORT] = "port";
    m_session.OnCancel();
    EXPECT_EQ(settings.m_values["port"], "4321");
}

TEST_F(WindowPartsTest, TheSendHistoryIsReadIntoTheSenderAndStoredFromIt) {
    CMapSettings settings;
    settings.m_values = {{"history/0", "text:kept"}, {"history/1", "junk"}};
    m_session.UseSettings(&settings);
    Init();
    EXPECT_EQ(m_session.Sender().History(), (std::vector<std::string>{"text:kept"}));
    m_session.OnCancel();
    EXPECT_EQ(settings.m_values["history/0"], "text:kept");
    EXPECT_EQ(settings.m_values.count("history/1"), 0u) << "an entry the sender refused stays";
    // Hooks set after Init get the entries at once.
    std::vector<std::string> history;
    m_session.SetHistoryHooks([&] { return history; },
                              [&](std::vector<std::string> entries) { history = entries; });
    EXPECT_EQ(history, (std::vector<std::string>{"text:kept"}));
}

}  // namespace
