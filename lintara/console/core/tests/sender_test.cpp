// sender_test.cpp - the send dialog's part without a window: its sends, repeats and files
// against a real listener and loopback clients.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console_session.h"
#include "file_sender.h"
#include "lintara/testing/files.h"
#include "lintara/testing/host_state.h"
#include "lintara/testing/peer.h"
#include "resource_ids.h"
#include "send_text.h"
#include "session_fixture.h"

namespace {

namespace fs = std::filesystem;
using lt::CPeer;

// ---------------------------------------------------------------------------------------------
// The dialog against a real listener

class SenderSessionTest : public testing::Test {
protected:
    void SetUp() override {
        m_view.m_pSession = &m_session;
        m_session.Init();
        m_dir = lt::MakeTempDir("lintara_sender");
        ASSERT_FALSE(m_dir.empty());
        for (int nTry = 0; nTry < 5 && m_nPort == 0; ++nTry) {
            m_view.m_text[IDC_EDIT_PORT] = std::to_string(lt::FreePort());
            m_session.OnButton(IDC_BTN_LISTEN);
            if (m_view.m_boxes.empty()) {
                m_nPort = static_cast<int>(m_session.Server().Port());
            }
            m_view.m_boxes.clear();
        }
        ASSERT_NE(m_nPort, 0);
    }
    void TearDown() override {
        m_session.Shutdown();
        fs::remove_all(m_dir);
    }

    std::unique_ptr<CPeer> Connect() {
        auto p = std::make_unique<CPeer>();
        const std::size_t nWanted = m_session.Roster().Count() + 1;
        EXPECT_TRUE(p->Open(m_nPort));
        EXPECT_TRUE(lt::Eventually([&] {
            m_view.Pass();
            return m_session.Roster().Count() == nWanted;
        }));
        return p;
    }
    // A client whose receive buffer holds little: what it does not read soon fills the
    // server's socket.
    std::unique_ptr<CPeer> ConnectSlow() {
        const std::size_t nWanted = m_session.Roster().Count() + 1;
        auto p = std::make_unique<CPeer>(CPeer::Connect(m_nPort, "127.0.0.1", [](lt::Fd fd) {
            lt::SetBufferSize(fd, lt::Buffer::kReceive, 4096);
        }));
        EXPECT_TRUE(WaitClients(nWanted));
        return p;
    }
    bool WaitClients(std::size_t n) {
        return lt::Eventually([&] {
            m_view.Pass();
            return m_session.Roster().Count() == n;
        });
    }
    // Opens the send dialog (to entry n, or to all) and runs drive inside it, as the
    // operator would.
    void InDialog(int nEntry, const std::function<void(const InputAction&)>& drive) {
        m_view.m_onInput = [&](const InputRequest& request, const InputAction& action) {
            ASSERT_EQ(request.nTemplate, IDD_SEND);
            ASSERT_NE(request.pHandler, nullptr);
            m_pHandler = request.pHandler;
            m_pHandler->OnOpen(m_controls);
            drive(action);
            m_pHandler->OnClose();
        };
        if (nEntry < 0) {
            m_session.RunCommand(ID_CLIENT_SEND_ALL);
        } else {
            m_view.Select(IDC_LIST_CLIENTS, {static_cast<std::size_t>(nEntry)});
            m_session.RunCommand(ID_CLIENT_SEND);
        }
        m_view.m_onInput = nullptr;
    }
    void Control(int nId) { m_pHandler->OnControl(nId); }
    // Timer ticks as the front end would deliver them, with passes of the loop between.
    void Ticks(int nTimer, int nCount) {
        for (int i = 0; i < nCount && m_session.Timers().IsRunning(nTimer); ++i) {
            m_session.OnTimer(nTimer);
            m_view.Pass();
        }
    }
    bool Repeating() const { return m_session.Timers().IsRunning(kTimerRepeat); }

    CFakeView m_view;
    CConsoleSession m_session{m_view};
    CFakeControls m_controls;
    IInputHandler* m_pHandler = nullptr;
    fs::path m_dir;
    int m_nPort = 0;
};

TEST_F(SenderSessionTest, LineEndingGoesWithTextNotHexAndTheFocusBackToTheField) {
    auto client = Connect();
    InDialog(0, [&](const InputAction& send) {
        EXPECT_EQ(m_controls.m_choices[IDC_INPUT_ENDING], LineEndingNames());
        EXPECT_EQ(m_controls.m_chosen[IDC_INPUT_ENDING], 0);
        m_controls.m_nFocus = IDC_INPUT_ENDING;
        m_controls.m_chosen[IDC_INPUT_ENDING] = 3;
        Control(IDC_INPUT_ENDING);
        EXPECT_EQ(m_controls.m_nFocus, IDC_INPUT_TEXT);
        EXPECT_EQ(send("ab", false).strStatus, "已发送 4 字节");
        EXPECT_EQ(client->ReadExactly(4), "ab\r\n");
        // Nothing but the ending: an empty line.
        EXPECT_EQ(send("", false).strStatus, "已发送 2 字节");
        EXPECT_EQ(client->ReadExactly(2), "\r\n");

        m_controls.m_nFocus = IDC_INPUT_HEX;
        m_controls.m_checked[IDC_INPUT_HEX] = true;
        Control(IDC_INPUT_HEX);
        EXPECT_EQ(m_controls.m_nFocus, IDC_INPUT_TEXT);
        EXPECT_FALSE(m_controls.m_enabled[IDC_INPUT_ENDING]);
        EXPECT_EQ(send("41 42", true).strStatus, "已发送 2 字节");
        EXPECT_EQ(client->ReadExactly(2), "AB");
        m_controls.m_checked[IDC_INPUT_HEX] = false;
        Control(IDC_INPUT_HEX);
        EXPECT_TRUE(m_controls.m_enabled[IDC_INPUT_ENDING]);

        m_controls.m_chosen[IDC_INPUT_ENDING] = 2;
        Control(IDC_INPUT_ENDING);
        EXPECT_EQ(send("c", false).strStatus, "已发送 2 字节");
        EXPECT_EQ(client->ReadExactly(2), "c\n");
    });
    // The choice holds for the next dialog.
    InDialog(0, [&](const InputAction&) { EXPECT_EQ(m_controls.m_chosen[IDC_INPUT_ENDING], 2); });
    EXPECT_TRUE(client->StaysQuiet());
}

TEST_F(SenderSessionTest, HistoryListsWhatWentNewestFirstAndAChoiceRefillsTheField) {
    auto client = Connect();
    InDialog(0, [&](const InputAction& send) {
        EXPECT_TRUE(m_controls.m_choices[IDC_INPUT_HISTORY].empty());
        send("one", false);
        send("0D 0A", true);
        send("two", false);
        send("one", false);
        send("4G", true);  // does not parse: not sent, not listed
        EXPECT_EQ(m_controls.m_choices[IDC_INPUT_HISTORY],
                  (std::vector<std::string>{"one", "two", "[十六进制] 0D 0A"}));
        EXPECT_EQ(m_controls.m_chosen[IDC_INPUT_HISTORY], -1);

        m_controls.m_chosen[IDC_INPUT_HISTORY] = 2;
        Control(IDC_INPUT_HISTORY);
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_TEXT], "0D 0A");
        EXPECT_TRUE(m_controls.m_checked[IDC_INPUT_HEX]);
        EXPECT_FALSE(m_controls.m_enabled[IDC_INPUT_ENDING]);
        EXPECT_EQ(m_controls.m_nFocus, IDC_INPUT_TEXT);
        m_controls.m_chosen[IDC_INPUT_HISTORY] = 1;
        Control(IDC_INPUT_HISTORY);
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_TEXT], "two");
        EXPECT_FALSE(m_controls.m_checked[IDC_INPUT_HEX]);
    });
    EXPECT_EQ(client->ReadExactly(11), "one\r\ntwoone");
    EXPECT_EQ(m_session.Sender().History(),
              (std::vector<std::string>{"text:one", "text:two", "hex:0D 0A"}));

    // Restored entries show in the next dialog.
    m_session.Sender().SetHistory({"hex:FF", "text:hello"});
    InDialog(0, [&](const InputAction&) {
        EXPECT_EQ(m_controls.m_choices[IDC_INPUT_HISTORY],
                  (std::vector<std::string>{"[十六进制] FF", "hello"}));
    });
}

TEST_F(SenderSessionTest, RepeatRefusesABadIntervalAndStopsByItsButtonAndTheDialogsEnd) {
    auto client = Connect();
    InDialog(0, [&](const InputAction&) {
        m_controls.m_text[IDC_INPUT_TEXT] = "tick";
        for (const char* pszBad : {"9", "abc", ""}) {
            m_controls.m_text[IDC_INPUT_INTERVAL] = pszBad;
            Control(IDC_INPUT_REPEAT);
            EXPECT_FALSE(Repeating()) << pszBad;
            EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS].find("间隔"), 0u) << pszBad;
            EXPECT_EQ(m_controls.m_nFocus, IDC_INPUT_INTERVAL);
        }
        m_controls.m_text[IDC_INPUT_INTERVAL] = "10";
        Control(IDC_INPUT_REPEAT);
        ASSERT_TRUE(Repeating());
        EXPECT_EQ(m_session.Timers().Period(kTimerRepeat), 10);
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_REPEAT], "停止定时");
        Ticks(kTimerRepeat, 4);
        // One at the start, one a tick.
        EXPECT_EQ(client->ReadExactly(20), "tickticktickticktick");
        EXPECT_EQ(m_session.Sender().ActivityText(),
                  "定时发送：每 10 ms 发往 127.0.0.1，已发送 5 次");
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_ACTIVITY].rfind("定时发送：每 10 ms", 0), 0u);
        Control(IDC_INPUT_REPEAT);
        EXPECT_FALSE(Repeating());
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_REPEAT], "定时发送");
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS], "定时发送已停止（已发送 5 次）");
        EXPECT_EQ(m_session.Sender().ActivityText(), "");
        m_session.OnTimer(kTimerRepeat);  // a tick already on its way sends nothing

        // Again, then the dialog ends.
        Control(IDC_INPUT_REPEAT);
        ASSERT_TRUE(Repeating());
    });
    EXPECT_FALSE(Repeating());
    EXPECT_EQ(client->ReadExactly(4), "tick");
    m_session.OnTimer(kTimerRepeat);
    EXPECT_TRUE(client->StaysQuiet());
    EXPECT_EQ(m_session.Sender().History(), (std::vector<std::string>{"text:tick"}));
}

TEST_F(SenderSessionTest, RepeatToOneStopsWhenItLeavesAndToAllWhenTheLastLeaves) {
    auto first = Connect();
    auto second = Connect();
    InDialog(1, [&](const InputAction&) {
        m_controls.m_text[IDC_INPUT_TEXT] = "41";
        m_controls.m_checked[IDC_INPUT_HEX] = true;
        m_controls.m_text[IDC_INPUT_INTERVAL] = "20";
        Control(IDC_INPUT_REPEAT);
        ASSERT_TRUE(Repeating());
        Ticks(kTimerRepeat, 2);
        EXPECT_EQ(second->ReadExactly(3), "AAA");
        second->Close();
        ASSERT_TRUE(WaitClients(1));
        EXPECT_FALSE(Repeating());
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS].rfind("连接已断开，定时发送已停止", 0), 0u);
    });
    EXPECT_TRUE(first->StaysQuiet()) << "the other client got the repeats";

    auto third = Connect();
    InDialog(-1, [&](const InputAction&) {
        m_controls.m_text[IDC_INPUT_TEXT] = "all";
        m_controls.m_checked[IDC_INPUT_HEX] = false;
        Control(IDC_INPUT_REPEAT);
        ASSERT_TRUE(Repeating());
        EXPECT_EQ(m_session.Sender().ActivityText(),
                  "定时发送：每 20 ms 发往全部客户端，已发送 2 次");
        first->Close();
        ASSERT_TRUE(WaitClients(1));
        EXPECT_TRUE(Repeating()) << "one client is left";
        Ticks(kTimerRepeat, 2);
        EXPECT_EQ(third->ReadExactly(9), "allallall");
        third->Close();
        ASSERT_TRUE(WaitClients(0));
        EXPECT_FALSE(Repeating());
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS].rfind("没有连接了，定时发送已停止", 0), 0u);
    });
}

TEST_F(SenderSessionTest, RepeatToAllCountsAFailedClientAndGoesOnToTheOthers) {
    auto first = Connect();
    auto second = Connect();
    InDialog(-1, [&](const InputAction&) {
        m_controls.m_text[IDC_INPUT_TEXT] = "r";
        m_controls.m_text[IDC_INPUT_INTERVAL] = "10";
        Control(IDC_INPUT_REPEAT);
        ASSERT_TRUE(Repeating());
        EXPECT_EQ(second->ReadExactly(1), "r");
        // Gone from the listener but not yet from the roster, which learns it on the next
        // pass: its sends fail while it is still a target. The first listed, so that the
        // clients after it show whether the turn goes on.
        first->Close();
        ASSERT_TRUE(lt::Eventually([&] {
            m_session.OnTimer(kTimerRepeat);
            return m_session.Sender().RepeatFailures() > 0;
        }));
        EXPECT_TRUE(Repeating()) << m_controls.m_text[IDC_INPUT_STATUS];
        second->Receive(1 << 16, 100);
        const std::uint64_t nSends = m_session.Sender().RepeatSends();
        const std::uint64_t nFailures = m_session.Sender().RepeatFailures();
        m_session.OnTimer(kTimerRepeat);
        EXPECT_EQ(second->ReadExactly(1), "r");
        EXPECT_EQ(m_session.Sender().RepeatSends(), nSends + 1);
        EXPECT_EQ(m_session.Sender().RepeatFailures(), nFailures + 1);
        EXPECT_NE(m_session.Sender().ActivityText().find("，失败 "), std::string::npos);
    });
}

TEST_F(SenderSessionTest, ClosingTheServerOrTheSessionStopsEverySend) {
    auto client = Connect();
    InDialog(0, [&](const InputAction&) {
        m_controls.m_text[IDC_INPUT_TEXT] = "z";
        m_controls.m_text[IDC_INPUT_INTERVAL] = "50";
        Control(IDC_INPUT_REPEAT);
        ASSERT_TRUE(Repeating());
        m_session.OnButton(IDC_BTN_CLOSE);
        EXPECT_FALSE(Repeating());
    });
    EXPECT_EQ(client->ReadExactly(1), "z");
    EXPECT_TRUE(client->SeesClose());

    m_view.m_text[IDC_EDIT_PORT] = std::to_string(m_nPort);
    m_session.OnButton(IDC_BTN_LISTEN);
    ASSERT_TRUE(m_view.m_boxes.empty());
    auto again = Connect();
    m_view.m_onInput = [&](const InputRequest& request, const InputAction&) {
        request.pHandler->OnOpen(m_controls);
        m_controls.m_text[IDC_INPUT_TEXT] = "z";
        request.pHandler->OnControl(IDC_INPUT_REPEAT);
        ASSERT_TRUE(Repeating());
        m_session.Shutdown();
        EXPECT_FALSE(Repeating());
        request.pHandler->OnClose();
    };
    m_view.Select(IDC_LIST_CLIENTS, {0});
    m_session.RunCommand(ID_CLIENT_SEND);
    EXPECT_FALSE(m_session.Timers().IsRunning(kTimerRepeat));
    EXPECT_FALSE(m_session.Timers().IsRunning(kTimerFile));
}

TEST_F(SenderSessionTest, FileGoesInPiecesToAReaderThatIsSlowAndCanBeCancelled) {
    const std::string bytes = Pattern(16 * 1024 * 1024 + 17, 11);
    WriteFile(m_dir / "f.bin", bytes);
    auto client = ConnectSlow();
    InDialog(0, [&](const InputAction& send) {
        // Cancelled by the operator in the chooser: nothing starts.
        Control(IDC_INPUT_FILE);
        ASSERT_EQ(m_view.m_fileRequests.size(), 1u);
        EXPECT_TRUE(m_view.m_fileRequests[0].bOpen);
        EXPECT_FALSE(m_session.Timers().IsRunning(kTimerFile));

        m_view.m_chosenFile = m_dir / "f.bin";
        Control(IDC_INPUT_FILE);
        ASSERT_TRUE(m_session.Timers().IsRunning(kTimerFile));
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_FILE], "取消发送");
        EXPECT_EQ(m_session.Sender().ActivityText(), "发送文件 0% (0 字节 / 16.0 MB)");
        // While it goes, nothing else may land inside it.
        EXPECT_EQ(send("x", false).strStatus, "正在发送文件：请等它发完或取消");
        Control(IDC_INPUT_REPEAT);
        EXPECT_FALSE(Repeating());

        // The client reads nothing: turns take what fits and come back, never failing.
        Ticks(kTimerFile, 20);
        ASSERT_TRUE(m_session.Timers().IsRunning(kTimerFile));
        EXPECT_EQ(m_session.Timers().Period(kTimerFile), CSender::kFileStalledMs);
        const std::string strActivity = m_session.Sender().ActivityText();
        EXPECT_EQ(strActivity.rfind("发送文件 ", 0), 0u);
        EXPECT_NE(strActivity, "发送文件 0% (0 字节 / 16.0 MB)");

        // It reads slowly now: each turn a little more, until all has come.
        std::string got;
        ASSERT_TRUE(lt::Eventually([&] {
            got += client->Receive(std::size_t{64} * 1024, 0);
            Ticks(kTimerFile, 1);
            return !m_session.Timers().IsRunning(kTimerFile) && got.size() >= bytes.size();
        }));
        EXPECT_TRUE(got == bytes) << got.size() << " of " << bytes.size();
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS], "文件已发送：已发送 16.0 MB / 16.0 MB");
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_FILE], "发送文件…");
        EXPECT_EQ(m_session.Sender().ActivityText(), "");

        // Cancelled half way: the timer stops and the client can be sent to again.
        Control(IDC_INPUT_FILE);
        ASSERT_TRUE(m_session.Timers().IsRunning(kTimerFile));
        Ticks(kTimerFile, 3);
        ASSERT_TRUE(m_session.Timers().IsRunning(kTimerFile));
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_FILE], "取消发送");
        Control(IDC_INPUT_FILE);
        EXPECT_FALSE(m_session.Timers().IsRunning(kTimerFile));
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS].rfind("文件发送已取消：已发送 ", 0), 0u);
        // What the sockets hold of it still arrives; then a send goes as any other.
        const std::string part = client->Receive(bytes.size(), 300);
        EXPECT_GT(part.size(), 0u);
        EXPECT_LT(part.size(), bytes.size());
        EXPECT_TRUE(part == bytes.substr(0, part.size()));
        EXPECT_EQ(send("x", false).strStatus, "已发送 1 字节");
        EXPECT_EQ(client->ReadExactly(1), "x");
    });
    // The whole file, the part of the one cancelled, and the byte after it.
    EXPECT_GT(m_session.Roster().Entry(0).nBytesOut, bytes.size() + 1);
}

TEST_F(SenderSessionTest, FileToAllCountsAClientThatGotItAllAndLeftAsServed) {
    const std::string bytes = Pattern(std::size_t{16} << 20, 3);
    WriteFile(m_dir / "f.bin", bytes);
    auto fast = Connect();
    auto slow = ConnectSlow();
    InDialog(-1, [&](const InputAction&) {
        m_view.m_chosenFile = m_dir / "f.bin";
        Control(IDC_INPUT_FILE);
        ASSERT_TRUE(m_session.Timers().IsRunning(kTimerFile));
        // One client reads it all while the other reads nothing, then leaves.
        std::string got;
        ASSERT_TRUE(lt::Eventually([&] {
            got += fast->Receive(1 << 20, 0);
            Ticks(kTimerFile, 1);
            return got.size() >= bytes.size();
        }));
        EXPECT_TRUE(got == bytes);
        fast->Close();
        ASSERT_TRUE(WaitClients(1));
        ASSERT_TRUE(m_session.Timers().IsRunning(kTimerFile)) << "the other is still being sent to";
        std::string slowGot;
        ASSERT_TRUE(lt::Eventually([&] {
            slowGot += slow->Receive(1 << 20, 0);
            Ticks(kTimerFile, 1);
            return !m_session.Timers().IsRunning(kTimerFile) && slowGot.size() >= bytes.size();
        }));
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS], "文件已发送：已发送 32.0 MB / 32.0 MB");
    });
}

TEST_F(SenderSessionTest, FileStopsWhenItsClientLeavesTheDialogEndsOrTheFileShrinks) {
    WriteFile(m_dir / "f.bin", Pattern(std::size_t{16} << 20, 5));
    WriteFile(m_dir / "empty.bin", "");
    auto client = ConnectSlow();
    InDialog(0, [&](const InputAction&) {
        m_view.m_chosenFile = m_dir / "empty.bin";
        Control(IDC_INPUT_FILE);
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS], "文件为空：empty.bin");
        struct Refused {
            fs::path path;
            std::string strStatus;
        };
        std::vector<Refused> refused = {
            {m_dir / "missing.bin",
             std::string("无法发送文件 missing.bin：") + std::strerror(ENOENT)},
        };
        for (const fs::path& path : lt::NonRegularFiles(m_dir)) {
            refused.push_back(
                {path, "无法发送文件 " + path.filename().string() + "：不是普通文件"});
        }
        for (const auto& c : refused) {
            m_view.m_chosenFile = c.path;
            Control(IDC_INPUT_FILE);
            // One line, the file named in it: the status has room for no second.
            EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS], c.strStatus);
            EXPECT_FALSE(m_session.Timers().IsRunning(kTimerFile));
        }

        m_view.m_chosenFile = m_dir / "f.bin";
        Control(IDC_INPUT_FILE);
        Ticks(kTimerFile, 3);
        ASSERT_TRUE(m_session.Timers().IsRunning(kTimerFile));
        client->Close();
        ASSERT_TRUE(lt::Eventually([&] {
            Ticks(kTimerFile, 1);
            return !m_session.Timers().IsRunning(kTimerFile);
        }));
        const std::string strStatus = m_controls.m_text[IDC_INPUT_STATUS];
        EXPECT_TRUE(strStatus.rfind("连接已断开，文件发送已停止：已发送 ", 0) == 0 ||
                    strStatus.rfind("文件发送失败：已发送 ", 0) == 0)
            << strStatus;
    });

    auto other = ConnectSlow();
    InDialog(0, [&](const InputAction&) {
        m_view.m_chosenFile = m_dir / "f.bin";
        Control(IDC_INPUT_FILE);
        ASSERT_TRUE(m_session.Timers().IsRunning(kTimerFile));
    });
    EXPECT_FALSE(m_session.Timers().IsRunning(kTimerFile));
    EXPECT_EQ(m_session.Sender().ActivityText(), "");

    // The file shrinks while it goes: the send stops and says so, with what went.
    other->Receive(std::size_t{16} << 20, 300);
    InDialog(0, [&](const InputAction&) {
        Control(IDC_INPUT_FILE);
        Ticks(kTimerFile, 2);
        ASSERT_TRUE(m_session.Timers().IsRunning(kTimerFile));
        fs::resize_file(m_dir / "f.bin", 0);
        ASSERT_TRUE(lt::Eventually([&] {
            other->Receive(1 << 20, 0);
            Ticks(kTimerFile, 1);
            return !m_session.Timers().IsRunning(kTimerFile);
        }));
        EXPECT_EQ(m_controls.m_text[IDC_INPUT_STATUS].rfind("读取文件失败：f.bin，已发送 ", 0), 0u)
            << m_controls.m_text[IDC_INPUT_STATUS];
    });
}

}  // namespace
