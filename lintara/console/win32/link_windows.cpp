// link_windows.cpp - opening, remembering and closing the link windows on Win32.
#include "link_windows.h"

#include <algorithm>

#include "link_remembered.h"
#include "settings.h"

CLinkWindows::CLinkWindows(ISettings* pSettings, CLinkDlg::Links links)
    : m_pSettings(pSettings), m_links(std::move(links)) {}

CLinkWindows::~CLinkWindows() {
    CloseAll(false);
    Reap();
}

std::size_t CLinkWindows::Count(LinkKind kind) const {
    return static_cast<std::size_t>(
        std::count_if(m_windows.begin(), m_windows.end(),
                      [kind](const std::unique_ptr<CLinkDlg>& p) { return p->Kind() == kind; }));
}

CLinkDlg* CLinkWindows::Open(LinkKind kind) {
    auto pDlg = std::make_unique<CLinkDlg>(kind, m_links, [this](CLinkDlg& dlg) { Closing(dlg); });
    if (!pDlg->Create()) {
        return nullptr;
    }
    std::size_t nUnread = 0;
    if (CClientSession* pClient = pDlg->Client()) {
        pClient->Init(m_pSettings != nullptr ? ReadClientOptions(*m_pSettings, nUnread)
                                             : ClientOptions{});
    } else if (CUdpSession* pUdp = pDlg->Udp()) {
        pUdp->Init(m_pSettings != nullptr ? ReadUdpOptions(*m_pSettings, nUnread) : UdpOptions{});
    }
    // Each one a little off the server dialog and the last, so that none hides another whole.
    const int nOffset = 24 * static_cast<int>(m_windows.size() % 8 + 1);
    RECT rc{};
    ::GetWindowRect(pDlg->Hwnd(), &rc);
    ::SetWindowPos(pDlg->Hwnd(), nullptr, rc.left + nOffset, rc.top + nOffset, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
    ::ShowWindow(pDlg->Hwnd(), SW_SHOW);
    ::SetForegroundWindow(pDlg->Hwnd());
    m_windows.push_back(std::move(pDlg));
    return m_windows.back().get();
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
            const bool bClient = dlg.Kind() == LinkKind::TcpClient;
            WriteOpenLinkWindows(*m_pSettings,
                                 {static_cast<int>(Count(LinkKind::TcpClient)) - (bClient ? 1 : 0),
                                  static_cast<int>(Count(LinkKind::Udp)) - (bClient ? 0 : 1)});
            m_pSettings->Flush();
        }
    }
    const auto it =
        std::find_if(m_windows.begin(), m_windows.end(),
                     [&](const std::unique_ptr<CLinkDlg>& p) { return p.get() == &dlg; });
    if (it != m_windows.end()) {
        m_closed.push_back(std::move(*it));
        m_windows.erase(it);
    }
}

void CLinkWindows::Reap() {
    m_closed.clear();
}

bool CLinkWindows::PreTranslate(MSG& msg) {
    for (const std::unique_ptr<CLinkDlg>& p : m_windows) {
        if (p->PreTranslate(msg)) {
            return true;
        }
    }
    return false;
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
    while (!m_windows.empty()) {
        m_windows.back()->Close();
    }
    if (m_pSettings != nullptr) {
        m_pSettings->Flush();
    }
}
