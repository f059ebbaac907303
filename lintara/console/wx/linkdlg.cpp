// linkdlg.cpp - the TCP client and UDP windows on wx.
#include "linkdlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "dialog_host.h"
#include "input_dlg.h"
#include "link_ids.h"
#include "resource_ids.h"
#include "resource_tables.h"
#include "textlist.h"
#include "utf8.h"
#include "wx_text.h"

namespace {

constexpr int kWakeId = 0x0400 + 210;

int TemplateOf(LinkKind kind) {
    return kind == LinkKind::TcpClient ? IDD_TCP_CLIENT : IDD_UDP;
}

}  // namespace

CLinkDlg::CLinkDlg(LinkKind kind, const Links& links, std::function<void(CLinkDlg&)> onClosing)
    : wxDialog(nullptr, TemplateOf(kind), wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxRESIZE_BORDER |
                   wxMAXIMIZE_BOX),
      m_kind(kind),
      m_onClosing(std::move(onClosing)),
      m_open(links.open) {
    const DlgTemplate& tmpl = *FindDlgTemplate(TemplateOf(kind));
    BuildDialog(this, tmpl);
    m_sizeTemplate = GetClientSize();
    m_pResize = tmpl.pResize;
    for (wxWindow* pChild : GetChildren()) {
        const wxRect r = pChild->GetRect();
        m_layout.emplace_back(pChild, CtlRect{r.x, r.y, r.width, r.height});
    }
    SetMinClientSize(m_sizeTemplate);
    m_pRecvList = static_cast<CTextList*>(FindWindow(IDC_LIST_RECV));
    ILinkView& view = *this;
    if (kind == LinkKind::TcpClient) {
        m_pSession = std::make_unique<CClientSession>(view, links.newStream);
    } else {
        m_pSession = std::make_unique<CUdpSession>(view, links.newDatagram);
    }
    RecvList()->Attach(&m_pSession->RecvRows(), &m_pSession->RecvRows());

    Bind(wxEVT_SIZE, &CLinkDlg::OnSize, this);
    Bind(wxEVT_THREAD, &CLinkDlg::OnWakeEvent, this, kWakeId);
    Bind(wxEVT_IDLE, &CLinkDlg::OnIdle, this);
    Bind(wxEVT_BUTTON, &CLinkDlg::OnControl, this);
    Bind(wxEVT_CHECKBOX, &CLinkDlg::OnControl, this);
    Bind(wxEVT_MENU, &CLinkDlg::OnContextCommand, this, ID_RECV_COPY, ID_RECV_TO_FILE);
    Bind(wxEVT_CONTEXT_MENU, &CLinkDlg::OnContextMenu, this);
    Bind(wxEVT_CHAR_HOOK, &CLinkDlg::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CLinkDlg::OnCloseWindow, this);
    wxIconBundle icons;
    icons.AddIcon(LoadResIcon(IDR_MAINFRAME));
    icons.AddIcon(LoadResIcon(IDR_MAINFRAME, 16));
    SetIcons(icons);
}

CLinkDlg::~CLinkDlg() {
    if (m_pSession) {
        m_pSession->Shutdown();
    }
    for (auto& [nTimer, pTimer] : m_timers) {
        pTimer->Stop();
    }
}

CTextList* CLinkDlg::RecvList() const {
    return m_pRecvList;
}

void CLinkDlg::CloseWindow() {
    if (m_bClosing) {
        return;
    }
    m_bClosing = true;
    if (m_onClosing) {
        m_onClosing(*this);
    }
    m_pSession->Shutdown();
    for (auto& [nTimer, pTimer] : m_timers) {
        pTimer->Stop();
    }
    Hide();
    Destroy();
}

// ---------------------------------------------------------------------------------------------
// The view

void CLinkDlg::Wake() {
    wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, kWakeId));
}

void CLinkDlg::StartTimer(int nTimer, int nMs) {
    std::unique_ptr<wxTimer>& pTimer = m_timers[nTimer];
    if (!pTimer) {
        pTimer = std::make_unique<wxTimer>();
        pTimer->Bind(wxEVT_TIMER, [this, nTimer](wxTimerEvent&) {
            if (!m_bClosing) {
                m_pSession->OnTimer(nTimer);
            }
        });
    }
    pTimer->Start(nMs);
}

void CLinkDlg::StopTimer(int nTimer) {
    const auto it = m_timers.find(nTimer);
    if (it != m_timers.end()) {
        it->second->Stop();
    }
}

void CLinkDlg::RowsChanged() {
    RecvList()->MarkChanged();
}

void CLinkDlg::SyncRows() {
    RecvList()->Flush();
}

void CLinkDlg::RowsCleared() {
    RecvList()->Reset();
}

std::optional<std::size_t> CLinkDlg::SelectedEntry() const {
    const int n = RecvList()->GetSelection();
    return n == wxNOT_FOUND ? std::nullopt : std::optional<std::size_t>(n);
}

std::vector<std::size_t> CLinkDlg::SelectedEntries() const {
    return RecvList()->GetSelections();
}

void CLinkDlg::SelectOnly(std::size_t n) {
    RecvList()->SelectOnly(n);
}

void CLinkDlg::SelectAll() {
    RecvList()->SelectAll();
}

ListViewState CLinkDlg::ViewState() const {
    const CTextList* pList = RecvList();
    return {pList->GetItemCount(), pList->GetVisibleRowsBegin(), pList->WholeRows(),
            pList->HasSelectedEntry()};
}

void CLinkDlg::FollowLastEntry() {
    RecvList()->FollowEnd();
}

void CLinkDlg::ShowBox(BoxKind kind, const std::string& strText) {
    wxhost::ShowMessageBox(this, kind, strText);
}

std::optional<std::filesystem::path> CLinkDlg::ChooseFile(const FileRequest& request) {
    return wxhost::ChooseFile(this, request);
}

void CLinkDlg::AskInput(const InputRequest& request, const InputAction& action) {
    wxhost::AskInput(this, request, action);
}

void CLinkDlg::SetClipboard(const std::string& strText) {
    wxhost::SetClipboard(strText);
}

void CLinkDlg::EnableControl(int nId, bool bEnable) {
    wxWindow* pWindow = FindWindow(nId);
    if (pWindow == nullptr) {
        return;
    }
    // A disabled control that keeps the focus takes the keyboard with it under GTK.
    if (!bEnable && FindFocus() == pWindow) {
        pWindow->Navigate(wxNavigationKeyEvent::IsForward);
    }
    pWindow->Enable(bEnable);
}

bool CLinkDlg::IsChecked(int nId) const {
    const auto* pCheck = dynamic_cast<const wxCheckBox*>(FindWindow(nId));
    return pCheck != nullptr && pCheck->IsChecked();
}

void CLinkDlg::SetChecked(int nId, bool bChecked) {
    if (auto* pCheck = dynamic_cast<wxCheckBox*>(FindWindow(nId))) {
        pCheck->SetValue(bChecked);
    }
}

std::string CLinkDlg::ControlText(int nId) const {
    const auto* pEdit = dynamic_cast<const wxTextCtrl*>(FindWindow(nId));
    return pEdit != nullptr ? Utf8(pEdit->GetValue()) : std::string();
}

void CLinkDlg::SetControlText(int nId, const std::string& strText) {
    wxWindow* pWindow = FindWindow(nId);
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pWindow)) {
        pEdit->ChangeValue(FromUtf8(strText));
    } else if (auto* pText = dynamic_cast<wxStaticText*>(pWindow)) {
        pText->SetLabelText(FromUtf8(strText));
    } else if (auto* pButton = dynamic_cast<wxButton*>(pWindow)) {
        pButton->SetLabel(FromUtf8(strText));
    }
}

void CLinkDlg::FocusControl(int nId) {
    if (wxWindow* pWindow = FindWindow(nId)) {
        pWindow->SetFocus();
        if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pWindow)) {
            pEdit->SelectAll();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Events

void CLinkDlg::OnWakeEvent(wxThreadEvent&) {
    if (!m_bClosing && m_pSession->OnWake()) {
        wxWakeUpIdle();
    }
}

void CLinkDlg::OnIdle(wxIdleEvent& event) {
    if (!m_bClosing && m_pSession->OnWake()) {
        event.RequestMore();
    }
    RecvList()->Flush();
    event.Skip();
}

void CLinkDlg::OnControl(wxCommandEvent& event) {
    if (!m_bClosing) {
        m_pSession->OnControl(event.GetId());
    }
}

void CLinkDlg::OnContextCommand(wxCommandEvent& event) {
    // Once the menu's own loop has ended: the command may open a dialog of its own.
    const int nId = event.GetId();
    CallAfter([this, nId] {
        if (!m_bClosing) {
            m_pSession->RunCommand(nId);
        }
    });
}

void CLinkDlg::OnContextMenu(wxContextMenuEvent& event) {
    if (event.GetEventObject() != RecvList()) {
        event.Skip();
        return;
    }
    wxPoint pos = event.GetPosition();
    PopupMenuOf(IDC_LIST_RECV, pos == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(pos));
}

void CLinkDlg::PopupMenuOf(int nControl, const wxPoint& pos) {
    const std::vector<MenuEntry> entries = m_pSession->ContextMenu(nControl);
    if (entries.empty()) {
        return;
    }
    wxMenu menu;
    wxhost::FillMenu(menu, entries);
    PopupMenu(&menu, pos);
}

void CLinkDlg::OnCharHook(wxKeyEvent& event) {
    const int nKey = event.GetKeyCode();
    const int nMods = event.GetModifiers();
    if (nKey == WXK_ESCAPE && nMods == wxMOD_NONE) {
        CloseWindow();
        return;
    }
    wxWindow* pFocus = FindFocus();
    if ((nKey == WXK_MENU || nKey == WXK_WINDOWS_MENU ||
         (nKey == WXK_F10 && nMods == wxMOD_SHIFT)) &&
        pFocus == RecvList()) {
        PopupMenuOf(IDC_LIST_RECV, ScreenToClient(pFocus->GetScreenPosition()));
        return;
    }
    LinkKind kind{};
    if (m_open && LinkWindowOfKey(wxhost::CommandKey(nKey), wxhost::CommandMods(nMods), kind)) {
        // Not inside this handler: the new window's creation must not run under it.
        CallAfter([open = m_open, kind] { open(kind); });
        return;
    }
    const bool bInEdit = dynamic_cast<wxTextCtrl*>(pFocus) != nullptr;
    if (!m_bClosing &&
        m_pSession->HandleKey(wxhost::CommandKey(nKey), wxhost::CommandMods(nMods), bInEdit)) {
        return;
    }
    event.Skip();
}

void CLinkDlg::OnCloseWindow(wxCloseEvent&) {
    CloseWindow();
}

void CLinkDlg::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    for (std::size_t i = 0; i < m_layout.size(); ++i) {
        const CtlRect r = ResizedRect(m_layout[i].second, &m_pResize[i], size.x - m_sizeTemplate.x,
                                      size.y - m_sizeTemplate.y);
        m_layout[i].first->SetSize(r.x, r.y, r.cx, r.cy);
    }
    Refresh();
    event.Skip();
}
