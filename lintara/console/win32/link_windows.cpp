// link_windows.cpp - opening, remembering and closing the link windows on Win32.
#include "link_windows.h"

#include <algorithm>

CLinkWindows::CLinkWindows(ISettings* pSettings, CLinkDlg::Links links)
    : m_remembered(pSettings), m_links(std::move(links)) {}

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
    m_remembered.Start(pDlg->Client(), pDlg->Udp());
    // Off the server dialog's place, where the template opens it.
    const int nOffset = CascadeOffset(m_windows.size());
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
    for (const LinkKind kind : m_remembered.ToReopen()) {
        Open(kind);
    }
}

void CLinkWindows::Closing(CLinkDlg& dlg) {
    m_remembered.Closing(dlg.Kind(), dlg.Client(), dlg.Udp(), OpenNow());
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
    if (!m_remembered.BeginEnd(bRemember, OpenNow())) {
        return;
    }
    while (!m_windows.empty()) {
        m_windows.back()->Close();
    }
    m_remembered.EndDone();
}

OpenLinkWindows CLinkWindows::OpenNow() const {
    return {static_cast<int>(Count(LinkKind::TcpClient)), static_cast<int>(Count(LinkKind::Udp))};
}
