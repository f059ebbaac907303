// linkdlg_test.cpp - the TCP client and UDP windows in process, opened from a real server
// dialog, against real loopback peers of both families.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "dialog_fixture.h"
#include "link_ids.h"
#include "link_windows.h"

namespace {

using lt::CDatagramPeer;
using lt::CPlainListener;

class LinkDlgTest : public DialogFixture {
protected:
    CLinkDlg* Open(LinkKind kind) { return m_pDlg->LinkWindows().Open(kind); }

    template <class T = wxWindow>
    static T* In(CLinkDlg* pDlg, int nId) {
        return dynamic_cast<T*>(pDlg->FindWindow(nId));
    }
    static void Press(CLinkDlg* pDlg, int nId) {
        wxWindow* pControl = pDlg->FindWindow(nId);
        ASSERT_NE(pControl, nullptr);
        ASSERT_TRUE(pControl->IsEnabled()) << "control " << nId;
        const bool bCheck = dynamic_cast<wxCheckBox*>(pControl) != nullptr;
        wxCommandEvent event(bCheck ? wxEVT_CHECKBOX : wxEVT_BUTTON, nId);
        event.SetEventObject(pControl);
        pControl->HandleWindowEvent(event);
    }
    static wxString StatusOf(CLinkDlg* pDlg) {
        return In<wxStaticText>(pDlg, IDC_STATUS_LINE)->GetLabel();
    }
    static bool StatusHas(CLinkDlg* pDlg, const char* pszText) {
        return PumpUntil(
            [&] { return StatusOf(pDlg).find(wxString::FromUTF8(pszText)) != wxString::npos; });
    }
    static std::string Line(CLinkDlg* pDlg, std::size_t n) {
        return pDlg->RecvList()->GetString(n).utf8_string();
    }
    // The send dialog's first button, as the operator presses it.
    static std::string SendNow(CLinkDlg* pDlg, const std::string& strText) {
        return pDlg->Session().Sender().SendNow(strText, false).strStatus;
    }
};

TEST_F(LinkDlgTest, TcpClientTalksToALoopbackServerOfEitherFamily) {
    for (const char* pszIp : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(pszIp);
        CPlainListener server;
        ASSERT_TRUE(server.OpenOn(pszIp, 4));
        CLinkDlg* pDlg = Open(LinkKind::TcpClient);
        In<wxTextCtrl>(pDlg, IDC_LINK_HOST)->ChangeValue(pszIp);
        In<wxTextCtrl>(pDlg, IDC_LINK_PORT)->ChangeValue(std::to_string(server.Port()));
        Press(pDlg, IDC_LINK_CONNECT);
        CPeer peer = server.Accept();
        ASSERT_TRUE(peer.IsOpen());
        ASSERT_TRUE(StatusHas(pDlg, "已连接")) << StatusOf(pDlg);
        const std::string strPeer = std::string(pszIp).find(':') != std::string::npos
                                        ? "[" + std::string(pszIp) + "]:"
                                        : std::string(pszIp) + ":";
        EXPECT_NE(StatusOf(pDlg).utf8_string().find(strPeer + std::to_string(server.Port())),
                  std::string::npos)
            << StatusOf(pDlg);
        EXPECT_EQ(In<wxStaticText>(pDlg, IDC_LINK_LOCAL)
                      ->GetLabel()
                      .utf8_string()
                      .rfind("本地 " + strPeer, 0),
                  0u);
        EXPECT_EQ(In<wxButton>(pDlg, IDC_LINK_CONNECT)->GetLabel(), wxString::FromUTF8("断开"));

        ASSERT_TRUE(peer.SendAll("hello"));
        ASSERT_TRUE(PumpUntil([&] { return pDlg->RecvList()->GetCount() == 1; }));
        EXPECT_EQ(Line(pDlg, 0), "来自： " + strPeer + std::to_string(server.Port()) + "  hello");
        EXPECT_EQ(SendNow(pDlg, "back"), "已发送 4 字节");
        EXPECT_EQ(PumpReceive(peer, 4), "back");

        Press(pDlg, IDC_LINK_CONNECT);
        EXPECT_TRUE(peer.SeesClose());
        EXPECT_EQ(StatusOf(pDlg), wxString::FromUTF8("未连接"));
        pDlg->CloseWindow();
        Pump();
    }
}

TEST_F(LinkDlgTest, AFailedConnectIsNamedAtOnce) {
    struct Case {
        const char* pszHost;
        int nPort;
        const char* pszStatus;
    };
    // Nothing listens on a port just freed; the reserved name never resolves.
    const Case cases[] = {
        {"127.0.0.1", FreePort(), "连接失败：Connection refused"},
        {"::1", FreePort(), "连接失败：Connection refused"},
        {"no-such-host.invalid", 80, "连接失败：无法解析地址："},
    };
    CLinkDlg* pDlg = Open(LinkKind::TcpClient);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszHost);
        In<wxTextCtrl>(pDlg, IDC_LINK_HOST)->ChangeValue(c.pszHost);
        In<wxTextCtrl>(pDlg, IDC_LINK_PORT)->ChangeValue(std::to_string(c.nPort));
        Press(pDlg, IDC_LINK_CONNECT);
        EXPECT_TRUE(StatusHas(pDlg, c.pszStatus)) << StatusOf(pDlg);
        EXPECT_EQ(In<wxButton>(pDlg, IDC_LINK_CONNECT)->GetLabel(), wxString::FromUTF8("连接"));
    }
}

TEST_F(LinkDlgTest, UdpListsEachDatagramWithItsSourceAndAnswersTheLastSender) {
    CLinkDlg* pDlg = Open(LinkKind::Udp);
    Press(pDlg, IDC_LINK_BIND);
    ASSERT_TRUE(StatusHas(pDlg, "已绑定")) << StatusOf(pDlg);
    const std::string strLocal = In<wxStaticText>(pDlg, IDC_LINK_LOCAL)->GetLabel().utf8_string();
    const int nPort = std::stoi(strLocal.substr(strLocal.rfind(':') + 1));
    ASSERT_GT(nPort, 0);
    In<wxCheckBox>(pDlg, IDC_LINK_ANSWER_LAST)->SetValue(true);
    std::size_t nRows = 0;
    for (const char* pszIp : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(pszIp);
        CDatagramPeer peer;
        ASSERT_TRUE(peer.Open(pszIp));
        ASSERT_TRUE(peer.SendTo(pszIp, nPort, "ping"));
        ASSERT_TRUE(PumpUntil([&] { return pDlg->RecvList()->GetCount() == nRows + 1; }));
        const std::string strFrom = std::string(pszIp).find(':') != std::string::npos
                                        ? "[" + std::string(pszIp) + "]:"
                                        : std::string(pszIp) + ":";
        EXPECT_EQ(Line(pDlg, nRows), "来自： " + strFrom + std::to_string(peer.Port()) + "  ping");
        ++nRows;
        EXPECT_EQ(SendNow(pDlg, "pong"), "已发送 4 字节");
        CDatagramPeer::Datagram datagram;
        ASSERT_TRUE(peer.Receive(&datagram));
        EXPECT_EQ(datagram.data, "pong");
        EXPECT_EQ(datagram.nPort, nPort);
    }
}

// Hostile servers: one that never reads holds the sends in the window, bounded, and gets them
// all in order once it reads; one that resets is named at once.
TEST_F(LinkDlgTest, AServerThatDoesNotReadOrResetsHoldsNothingUp) {
    CPlainListener server;
    ASSERT_TRUE(server.OpenOn("127.0.0.1", 4));
    CLinkDlg* pDlg = Open(LinkKind::TcpClient);
    In<wxTextCtrl>(pDlg, IDC_LINK_PORT)->ChangeValue(std::to_string(server.Port()));
    Press(pDlg, IDC_LINK_CONNECT);
    CPeer peer = server.Accept();
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(StatusHas(pDlg, "已连接"));
    CClientSession* pClient = pDlg->Client();
    std::string sent;
    std::string strStatus;
    for (int i = 0; i < 1000 && strStatus.empty(); ++i) {
        const std::string piece(16384, static_cast<char>('a' + i % 26));
        const std::string strNow = SendNow(pDlg, piece);
        if (strNow.rfind("已发送", 0) == 0) {
            sent += piece;
        } else {
            strStatus = strNow;
        }
        Pump();
    }
    EXPECT_EQ(strStatus, "发送缓冲已满：服务器没有接收");
    // Full: one more send would have gone past the bound.
    EXPECT_LE(pClient->OutWaiting(), CClientSession::kMaxOutBytes);
    EXPECT_GT(pClient->OutWaiting() + 16384, CClientSession::kMaxOutBytes);
    const std::string received = PumpReceive(peer, sent.size(), 20000);
    EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size();
    EXPECT_TRUE(PumpUntil([&] { return pClient->OutWaiting() == 0; }));

    peer.Reset();
    EXPECT_TRUE(StatusHas(pDlg, "连接已断开")) << StatusOf(pDlg);
    EXPECT_EQ(In<wxButton>(pDlg, IDC_LINK_CONNECT)->GetLabel(), wxString::FromUTF8("连接"));
}

// A flood from many sources: every datagram is shown, left out by the window, or counted as
// dropped by the system; none is lost uncounted and the list stays within its bound.
TEST_F(LinkDlgTest, AUdpFloodFromManySourcesIsCountedWhole) {
    CLinkDlg* pDlg = Open(LinkKind::Udp);
    Press(pDlg, IDC_LINK_BIND);
    CUdpSession* pUdp = pDlg->Udp();
    ASSERT_TRUE(pUdp->IsBound());
    const std::string strLocal = In<wxStaticText>(pDlg, IDC_LINK_LOCAL)->GetLabel().utf8_string();
    const int nPort = std::stoi(strLocal.substr(strLocal.rfind(':') + 1));
    std::vector<std::unique_ptr<CDatagramPeer>> peers;
    for (int i = 0; i < 64; ++i) {
        peers.push_back(std::make_unique<CDatagramPeer>());
        ASSERT_TRUE(peers.back()->Open("127.0.0.1"));
    }
    const std::string datagram(1400, 'f');
    std::uint64_t nSent = 0;
    for (int nRound = 0; nRound < 100; ++nRound) {
        for (const auto& p : peers) {
            nSent += p->SendTo("127.0.0.1", nPort, datagram) ? 1 : 0;
        }
    }
    const auto counted = [&] {
        return pDlg->Session().ChunksIn() + pUdp->Dropped() +
               static_cast<std::uint64_t>(std::max(pUdp->SystemDropped(), 0LL));
    };
    // The system tells its drops with the next datagram it delivers: a slow one follows.
    EXPECT_TRUE(PumpUntil([&] {
        if (counted() == nSent) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        nSent += peers[0]->SendTo("127.0.0.1", nPort, "tail") ? 1 : 0;
        return false;
    })) << counted()
        << " of " << nSent << ": shown " << pDlg->Session().ChunksIn() << ", left out "
        << pUdp->Dropped() << ", system " << pUdp->SystemDropped();
    EXPECT_GT(pDlg->Session().ChunksIn(), 0u);
}

TEST_F(LinkDlgTest, WindowsOpenSideBySideCloseOnTheirOwnAndComeBackAfterARestart) {
    CLinkDlg* pFirst = Open(LinkKind::TcpClient);
    CLinkDlg* pSecond = Open(LinkKind::TcpClient);
    Open(LinkKind::Udp);
    EXPECT_NE(&pFirst->Session(), &pSecond->Session());
    In<wxTextCtrl>(pSecond, IDC_LINK_HOST)->ChangeValue("10.9.8.7");
    pFirst->CloseWindow();
    Pump();
    EXPECT_EQ(m_pDlg->LinkWindows().Count(LinkKind::TcpClient), 1u);
    EXPECT_EQ(m_pDlg->LinkWindows().Count(LinkKind::Udp), 1u);
    Open(LinkKind::Udp);
    // The dialog's end closes the rest and remembers them.
    m_pDlg->OnCancel();
    EXPECT_TRUE(m_pDlg->LinkWindows().Windows().empty());
    delete m_pDlg;
    Pump();
    m_pDlg = new CLintaraDlg();
    m_pDlg->Show();
    Pump();
    ASSERT_EQ(m_pDlg->LinkWindows().Count(LinkKind::TcpClient), 1u);
    ASSERT_EQ(m_pDlg->LinkWindows().Count(LinkKind::Udp), 2u);
    for (CLinkDlg* pDlg : m_pDlg->LinkWindows().Windows()) {
        if (pDlg->Kind() == LinkKind::TcpClient) {
            EXPECT_EQ(In<wxTextCtrl>(pDlg, IDC_LINK_HOST)->GetValue(), "10.9.8.7");
        }
    }
}

TEST_F(LinkDlgTest, TheServerDialogsMenuAndKeysOpenTheWindows) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = 'T';
    key.m_controlDown = true;
    key.m_shiftDown = true;
    m_pDlg->GetEventHandler()->ProcessEvent(key);
    Pump();
    EXPECT_EQ(m_pDlg->LinkWindows().Count(LinkKind::TcpClient), 1u);
    wxCommandEvent menu(wxEVT_MENU, ID_OPEN_UDP);
    m_pDlg->GetEventHandler()->ProcessEvent(menu);
    Pump();
    EXPECT_EQ(m_pDlg->LinkWindows().Count(LinkKind::Udp), 1u);
}

}  // namespace
