// link_windows.cpp - opening, remembering and closing the link windows.
#include "link_windows.h"

#include <algorithm>

#include "link_remembered.h"
#include "settings.h"

CLinkWindows::CLinkWindows(ISettings* pSettings, CLinkDlg::Links links)
    : m_pSettings(pSettings), m_links(std::move(links)) {
    m_links.open = [this](LinkKind kind) {
        if (!m_bEnding) {
            Open(kind);
        }
    };
}

CLinkWindows::~CLinkWindows() {
    CloseAll(false);
}

std::size_t CLinkWindows::Count(LinkKind kind) const {
    return static_cast<std::size_t>(std::count_if(
        m_windows.begin(), m_windows.end(), [kind](CLinkDlg* p) { return p->Kind() == kind; }));
}

CLinkDlg* CLinkWindows::Open(LinkKind kind) {
    auto* pDlg = new CLinkDlg(kind, m_links, [this](CLinkDlg& dlg) { Closing(dlg); });
    std::size_t nUnread = 0;
    if (CClientSession* pClient = pDlg->Client()) {
        pClient->Init(m_pSettings != nullptr ? ReadClientOptions(*m_pSettings, nUnread)
                                             : ClientOptions{});
    } else if (CUdpSession* pUdp = pDlg->Udp()) {
        pUdp->Init(m_pSettings != nullptr ? ReadUdpOptions(*m_pSettings, nUnread) : UdpOptions{});
    }
    m_windows.push_back(pDlg);
    // Each one a little off the last, so that none hides another whole.
    pDlg->CentreOnScreen();
    const int nOffset = 24 * static_cast<int>((m_windows.size() - 1) % 8 + 1);
    pDlg->Move(pDlg->GetPosition() + wxPoint(nOffset, nOffset));
    pDlg->Show();
    pDlg->Raise();
    return pDlg;
}

void CLinkWindows::ReopenRemembered() {
    if (m_pSettings == nullptr) {
        return;
    }
    std::size_t nUnread = 0;
    const OpenLinkWindows open = ReadOpenLinkWindows(*m_pSettings, nUnread);
    for (int i = 0; i < open.nClients; ++i) {
        Open(LinkKind::TcpClient);
    }
    for (int i = 0; i < open.nUdp; ++i) {
        Open(LinkKind::Udp);
    }
}

void CLinkWindows::Closing(CLinkDlg& dlg) {
    if (m_pSettings != nullptr) {
        if (CClientSession* pClient = dlg.Client()) {
            WriteClientOptions(*m_pSettings, pClient->Options());
        } else if (CUdpSession* pUdp = dlg.Udp()) {
            WriteUdpOptions(*m_pSettings, pUdp->Options());
        }
        if (!m_bEnding) {
            // Closed by the operator while the program goes on: it is not reopened.
            WriteOpenLinkWindows(*m_pSettings, {static_cast<int>(Count(LinkKind::TcpClient)) -
                                                    (dlg.Kind() == LinkKind::TcpClient ? 1 : 0),
                                                static_cast<int>(Count(LinkKind::Udp)) -
                                                    (dlg.Kind() == LinkKind::Udp ? 1 : 0)});
            m_pSettings->Flush();
        }
    }
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), &dlg), m_windows.end());
}

void CLinkWindows::CloseAll(bool bRemember) {
    if (m_bEnding) {
        return;
    }
    m_bEnding = true;
    if (!bRemember) {
        m_pSettings = nullptr;
    }
    if (m_pSettings != nullptr) {
        WriteOpenLinkWindows(*m_pSettings, {static_cast<int>(Count(LinkKind::TcpClient)),
                                            static_cast<int>(Count(LinkKind::Udp))});
    }
    // Closing takes each out of the list.
    while (!m_windows.empty()) {
        m_windows.back()->CloseWindow();
    }
    if (m_pSettings != nullptr) {
        m_pSettings->Flush();
    }
}
