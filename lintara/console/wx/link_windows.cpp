// link_windows.cpp - opening, remembering and closing the link windows.
#include "link_windows.h"

#include <algorithm>

CLinkWindows::CLinkWindows(ISettings* pSettings, CLinkDlg::Links links)
    : m_remembered(pSettings), m_links(std::move(links)) {
    m_links.open = [this](LinkKind kind) {
        if (!m_remembered.Ending()) {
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
    m_remembered.Start(pDlg->Client(), pDlg->Udp());
    const int nOffset = CascadeOffset(m_windows.size());
    m_windows.push_back(pDlg);
    pDlg->CentreOnScreen();
    pDlg->Move(pDlg->GetPosition() + wxPoint(nOffset, nOffset));
    pDlg->Show();
    pDlg->Raise();
    return pDlg;
}

void CLinkWindows::ReopenRemembered() {
    for (const LinkKind kind : m_remembered.ToReopen()) {
        Open(kind);
    }
}

void CLinkWindows::Closing(CLinkDlg& dlg) {
    m_remembered.Closing(dlg.Kind(), dlg.Client(), dlg.Udp(), OpenNow());
    m_windows.erase(std::remove(m_windows.begin(), m_windows.end(), &dlg), m_windows.end());
}

void CLinkWindows::CloseAll(bool bRemember) {
    if (!m_remembered.BeginEnd(bRemember, OpenNow())) {
        return;
    }
    // Closing takes each out of the list.
    while (!m_windows.empty()) {
        m_windows.back()->CloseWindow();
    }
    m_remembered.EndDone();
}

OpenLinkWindows CLinkWindows::OpenNow() const {
    return {static_cast<int>(Count(LinkKind::TcpClient)), static_cast<int>(Count(LinkKind::Udp))};
}
