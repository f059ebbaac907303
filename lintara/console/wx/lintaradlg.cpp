// lintaradlg.cpp - the server dialog on wx: construction, the view the session draws through,
// the events it reports, keyboard and context menus.
#include "lintaradlg.h"

#include "wx_text.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstring>

#include "aboutdlg.h"
#include "addresses.h"
#include "commands.h"
#include "input_dlg.h"
#include "link_ids.h"
#include "link_menu.h"
#include "lintara/platform/host.h"
#include "net_links.h"
#include "probe.h"
#include "resource_ids.h"
#include "resource_tables.h"
#include "tcpcustom.h"
#include "textlist.h"
#include "utf8.h"

namespace {

constexpr int kProbeTimerId = 1;
constexpr int kStatusTimerId = 2;
// Wakes the dialog for what the session's workers queued.
constexpr int kWakeId = kUserMessageBase + 200;

RecvDataPtr CopyRecord(const RECVDATA& src) {
    RecvDataPtr p(new RECVDATA{});
    p->nLength = src.nLength;
    p->pData = new char[static_cast<std::size_t>(src.nLength) + 1];
    std::memcpy(p->pData, src.pData, static_cast<std::size_t>(src.nLength) + 1);
    std::memcpy(p->szAddress, src.szAddress, sizeof p->szAddress);
    p->nSerial = src.nSerial;
    p->nTimeMs = src.nTimeMs;
    return p;
}

// The toolkit's key as the command table names it; kKeyNone when it names none.
int CommandKey(int nKey) {
    if (nKey == WXK_F3) {
        return kKeyF3;
    }
    return nKey >= 'A' && nKey <= 'Z' ? nKey : kKeyNone;
}

unsigned CommandMods(int nMods) {
    unsigned n = kModNone;
    n |= (nMods & wxMOD_CONTROL) != 0 ? kModCtrl : 0u;
    n |= (nMods & wxMOD_SHIFT) != 0 ? kModShift : 0u;
    n |= (nMods & wxMOD_ALT) != 0 ? kModAlt : 0u;
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Posted records

void RecvDataDeleter::operator()(RECVDATA* p) const {
    if (p != nullptr) {
        delete[] p->pData;
        delete p;
    }
}

CRecvDataEvent::CRecvDataEvent(RecvDataPtr pRecv, CTcpCustom* pClient)
    : wxThreadEvent(wxEVT_THREAD, WM_RECV_DATA), m_pRecv(std::move(pRecv)), m_pClient(pClient) {}

CRecvDataEvent::CRecvDataEvent(const CRecvDataEvent& other)
    : wxThreadEvent(other),
      m_pRecv(other.m_pRecv ? CopyRecord(*other.m_pRecv) : nullptr),
      m_pClient(other.m_pClient) {}

// ---------------------------------------------------------------------------------------------
// Construction

CLintaraDlg::CLintaraDlg(wxWindow* pParent)
    : wxDialog(pParent, IDD_LINTARA_DIALOG, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX |
                   ((FindDlgTemplate(IDD_LINTARA_DIALOG)->nStyle & kDlgResizable) != 0
                        ? wxRESIZE_BORDER | wxMAXIMIZE_BOX
                        : 0)),
      m_hIcon(LoadResIcon(IDR_MAINFRAME)),
      m_pLinkWindows(std::make_unique<CLinkWindows>(
          &m_settings,
          CLinkDlg::Links{[] { return std::make_unique<CNetStreamLink>(); },
                          [] { return std::make_unique<CNetDatagramLink>(); }, nullptr})),
      m_session(*this, this),
      m_nPort(m_session.m_nPort) {
    const DlgTemplate& tmpl = *FindDlgTemplate(IDD_LINTARA_DIALOG);
    BuildDialog(this, tmpl);
    m_sizeTemplate = GetClientSize();
    m_pResize = (tmpl.nStyle & kDlgResizable) != 0 ? tmpl.pResize : nullptr;
    if (m_pResize != nullptr) {
        // The children in the template's order, where BuildDialog put them.
        for (wxWindow* pChild : GetChildren()) {
            const wxRect r = pChild->GetRect();
            m_layout.emplace_back(pChild, CtlRect{r.x, r.y, r.width, r.height});
        }
        SetMinClientSize(m_sizeTemplate);
        Bind(wxEVT_SIZE, &CLintaraDlg::OnSize, this);
    }
    m_btnListen = static_cast<wxButton*>(FindWindow(IDC_BTN_LISTEN));
    m_btnClose = static_cast<wxButton*>(FindWindow(IDC_BTN_CLOSE));
    m_btnDisconnect = static_cast<wxButton*>(FindWindow(IDC_BTN_DISCONNECT));
    m_editAddress = static_cast<wxTextCtrl*>(FindWindow(IDC_EDIT_ADDRESS));
    RecvList()->Attach(&m_session.RecvRows(), &m_session.RecvRows());
    ClientList()->Attach(&m_session.Roster().Rows(), nullptr);
    m_session.UseSettings(&m_settings);
    m_session.Init();
    m_pStatusTimer = std::make_unique<wxTimer>(this, kStatusTimerId);
    m_pStatusTimer->Start(CConsoleSession::kStatusTickMs);
    wxIconBundle icons;
    icons.AddIcon(m_hIcon);
    icons.AddIcon(LoadResIcon(IDR_MAINFRAME, 16));
    SetIcons(icons);
    Centre();
    if (ProbeEnabled()) {
        m_pProbeTimer = std::make_unique<wxTimer>(this, kProbeTimerId);
        m_pProbeTimer->Start(100);
    }
    CallAfter([this] { m_pLinkWindows->ReopenRemembered(); });
}

CLintaraDlg::~CLintaraDlg() {
    m_pLinkWindows->CloseAll(false);
    // No worker reports to the window once this has returned. Events still queued own their
    // records and are released with the dialog.
    m_session.Shutdown();
}

std::wstring CLintaraDlg::GetLocalAddresses() {
    return FromUtf8(HostAddressText()).ToStdWstring();
}

CTextList* CLintaraDlg::List(int nList) const {
    return static_cast<CTextList*>(FindWindow(nList));
}
wxTextCtrl* CLintaraDlg::PortEdit() const {
    return static_cast<wxTextCtrl*>(FindWindow(IDC_EDIT_PORT));
}
wxCheckBox* CLintaraDlg::AutoReplyCheck() const {
    return static_cast<wxCheckBox*>(FindWindow(IDC_CHECK_AUTOREPLY));
}

bool CLintaraDlg::SaveReceived(const wxString& strPath) {
    return m_session.SaveReceived(PathFromUtf8(Utf8(strPath)));
}

bool CLintaraDlg::StartRecording(const wxString& strPath) {
    return m_session.StartRecording(PathFromUtf8(Utf8(strPath)));
}

bool CLintaraDlg::FindNext(const wxString& strText) {
    return m_session.FindNext(Utf8(strText));
}

wxString CLintaraDlg::SelectedRecvText() const {
    return FromUtf8(m_session.SelectedRecvText());
}

void CLintaraDlg::OnSysCommand(unsigned nID, long) {
    m_session.OnSysCommand(nID);
}

// ---------------------------------------------------------------------------------------------
// The view

void CLintaraDlg::Wake() {
    wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, kWakeId));
}

void CLintaraDlg::RunLater(std::function<void()> fn) {
    CallAfter(std::move(fn));
}

void CLintaraDlg::StartTimer(int nTimer, int nMs) {
    std::unique_ptr<wxTimer>& pTimer = m_timers[nTimer];
    if (!pTimer) {
        pTimer = std::make_unique<wxTimer>();
        pTimer->Bind(wxEVT_TIMER, [this, nTimer](wxTimerEvent&) { m_session.OnTimer(nTimer); });
    }
    pTimer->Start(nMs);
}

void CLintaraDlg::StopTimer(int nTimer) {
    const auto it = m_timers.find(nTimer);
    if (it != m_timers.end()) {
        it->second->Stop();
    }
}

void CLintaraDlg::RowsChanged(int nList) {
    List(nList)->MarkChanged();
}

void CLintaraDlg::SyncRows(int nList) {
    List(nList)->Flush();
}

void CLintaraDlg::RowsCleared(int nList) {
    List(nList)->Reset();
}

void CLintaraDlg::ClientAdded(std::size_t) {
    ClientList()->MarkChanged();
    ClientList()->Flush();
}

void CLintaraDlg::ClientRemoved(std::size_t, std::optional<std::size_t> selected) {
    ClientList()->RowRemoved(selected);
}

std::optional<std::size_t> CLintaraDlg::SelectedEntry(int nList) const {
    const int n = List(nList)->GetSelection();
    return n == wxNOT_FOUND ? std::nullopt : std::optional<std::size_t>(n);
}

std::vector<std::size_t> CLintaraDlg::SelectedEntries(int nList) const {
    return List(nList)->GetSelections();
}

void CLintaraDlg::SelectOnly(int nList, std::size_t n) {
    List(nList)->SelectOnly(n);
}

void CLintaraDlg::SelectAll(int nList) {
    List(nList)->SelectAll();
}

// The GTK 3 message dialog shows no icon at all, so the boxes are wx's own, which draw the
// warning sign; without an icon flag they draw none. Caption: the application title.
void CLintaraDlg::ShowBox(BoxKind kind, const std::string& strText) {
    if (kind == BoxKind::About) {
        CAboutDlg dlgAbout(this);
        dlgAbout.ShowModal();
        return;
    }
    const long nIcon = kind == BoxKind::Warning ? wxICON_WARNING : 0;
    wxGenericMessageDialog box(this, FromUtf8(strText), wxTheApp->GetAppName(), wxOK | nIcon);
    box.ShowModal();
}

std::optional<std::filesystem::path> CLintaraDlg::ChooseFile(const FileRequest& request) {
    wxString strFilters;
    for (const auto& [strName, strPattern] : request.filters) {
        strFilters +=
            (strFilters.empty() ? "" : "|") + FromUtf8(strName) + "|" + FromUtf8(strPattern);
    }
    wxFileDialog dlg(this, FromUtf8(request.strCaption), FromUtf8(Utf8OfPath(request.folder)),
                     FromUtf8(request.strDefaultName), strFilters,
                     request.bOpen
                         ? wxFD_OPEN | wxFD_FILE_MUST_EXIST
                         : wxFD_SAVE | (request.bConfirmOverwrite ? wxFD_OVERWRITE_PROMPT : 0));
    if (dlg.ShowModal() != wxID_OK || dlg.GetPath().empty()) {
        return std::nullopt;
    }
    return PathFromUtf8(Utf8(dlg.GetPath()));
}

void CLintaraDlg::AskInput(const InputRequest& request, const InputAction& action) {
    CInputDlg dlg(this, request, action);
    dlg.ShowModal();
    dlg.Finish();
}

void CLintaraDlg::SetClipboard(const std::string& strText) {
    wxClipboardLocker lock;
    if (!!lock) {
        wxTheClipboard->SetData(new wxTextDataObject(FromUtf8(strText)));
    }
}

void CLintaraDlg::EnableButton(int nId, bool bEnable) {
    wxWindow* pButton = FindWindow(nId);
    if (bEnable) {
        pButton->Enable();
        return;
    }
    // A disabled button that keeps the focus takes the keyboard with it (GTK then delivers
    // no key to the dialog, not even Escape): the focus goes on to the next control first.
    if (FindFocus() == pButton) {
        pButton->Navigate(wxNavigationKeyEvent::IsForward);
    }
    pButton->Disable();
}

bool CLintaraDlg::IsChecked(int nId) const {
    const auto* pCheck = dynamic_cast<const wxCheckBox*>(FindWindow(nId));
    return pCheck != nullptr && pCheck->IsChecked();
}

std::string CLintaraDlg::ControlText(int nId) const {
    const auto* pEdit = dynamic_cast<const wxTextCtrl*>(FindWindow(nId));
    return pEdit != nullptr ? Utf8(pEdit->GetValue()) : std::string();
}

void CLintaraDlg::SetControlText(int nId, const std::string& strText) {
    wxWindow* pWindow = FindWindow(nId);
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pWindow)) {
        pEdit->ChangeValue(FromUtf8(strText));
    } else if (auto* pText = dynamic_cast<wxStaticText*>(pWindow)) {
        pText->SetLabelText(FromUtf8(strText));
    }
}

ListViewState CLintaraDlg::ViewState(int nList) const {
    const CTextList* pList = List(nList);
    return {pList->GetItemCount(), pList->GetVisibleRowsBegin(), pList->WholeRows(),
            pList->HasSelectedEntry()};
}

void CLintaraDlg::FollowLastEntry(int nList) {
    List(nList)->FollowEnd();
}

void CLintaraDlg::SetChecked(int nId, bool bChecked) {
    if (auto* pCheck = dynamic_cast<wxCheckBox*>(FindWindow(nId))) {
        pCheck->SetValue(bChecked);
    }
}

DialogSize CLintaraDlg::ClientArea() const {
    const wxSize size = GetClientSize();
    return {size.x, size.y};
}

void CLintaraDlg::ResizeClientArea(DialogSize size) {
    SetClientSize(wxSize(std::max(size.cx, m_sizeTemplate.x), std::max(size.cy, m_sizeTemplate.y)));
    Centre();
}

DialogSize CLintaraDlg::LargestClientArea() const {
    const int nDisplay = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(nDisplay != wxNOT_FOUND ? nDisplay : 0).GetClientArea();
    const wxSize frame = GetSize() - GetClientSize();
    return {area.width - frame.x, area.height - frame.y};
}

void CLintaraDlg::FocusControl(int nId) {
    wxWindow* pWindow = FindWindow(nId);
    pWindow->SetFocus();
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pWindow)) {
        pEdit->SelectAll();
    }
}

void CLintaraDlg::SetReplyTip(const std::string& strTip) {
    AutoReplyCheck()->SetToolTip(FromUtf8(strTip));
}

void CLintaraDlg::EndDialog(int nResult) {
    // The session has written its settings; the windows beside it add theirs.
    m_pLinkWindows->CloseAll();
    const int nCode = nResult == ID_DLG_OK ? wxID_OK : wxID_CANCEL;
    if (IsModal()) {
        EndModal(nCode);
    } else {
        SetReturnCode(nCode);
        Hide();
    }
}

// ---------------------------------------------------------------------------------------------
// Events

void CLintaraDlg::OnShow(wxShowEvent& event) {
    // GTK would focus the top-most control; the first control of the tab order is the port.
    if (event.IsShown()) {
        PortEdit()->SetFocus();
    }
    event.Skip();
}

void CLintaraDlg::OnWakeEvent(wxThreadEvent&) {
    // The rest, if any, goes on in the idle passes that follow input and painting.
    if (m_session.OnWake()) {
        wxWakeUpIdle();
    }
}

void CLintaraDlg::OnRecvData(wxThreadEvent& event) {
    auto& recvEvent = static_cast<CRecvDataEvent&>(event);
    const RecvDataPtr pRecv = recvEvent.TakeRecord();
    if (!pRecv) {
        return;
    }
    RecvChunk chunk;
    chunk.pClient = recvEvent.GetClient();
    chunk.nSerial = pRecv->nSerial;
    chunk.nTimeMs = pRecv->nTimeMs;
    chunk.address = ToUtf8(std::wstring_view(pRecv->szAddress));
    chunk.bytes.assign(pRecv->pData, static_cast<std::size_t>(std::max(pRecv->nLength, 0)));
    m_session.HandleChunk(chunk);
}

void CLintaraDlg::OnIdle(wxIdleEvent& event) {
    if (m_session.OnWake()) {
        event.RequestMore();
    }
    // The rows that arrived during this pass of the event loop are shown with one refresh.
    RecvList()->Flush();
    event.Skip();
}

void CLintaraDlg::OnProbeTimer(wxTimerEvent&) {
    static std::size_t s_nLastShown = static_cast<std::size_t>(-1);
    static std::uint64_t s_nLastReceived = static_cast<std::uint64_t>(-1);
    const std::size_t nShown = RecvList()->GetRowCount();
    if (nShown != s_nLastShown || ProbeReceived() != s_nLastReceived) {
        s_nLastShown = nShown;
        s_nLastReceived = ProbeReceived();
        ProbeShown(nShown, RecvList()->GetDroppedCount());
    }
    static std::uint64_t s_nLastRepeats = 0;
    const CSender& sender = m_session.Sender();
    if (sender.RepeatSends() + sender.RepeatFailures() != s_nLastRepeats) {
        s_nLastRepeats = sender.RepeatSends() + sender.RepeatFailures();
        ProbeRepeat(sender.RepeatSends(), sender.RepeatFailures());
    }
}

void CLintaraDlg::OnStatusTimer(wxTimerEvent&) {
    m_session.OnStatusTick();
}

void CLintaraDlg::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    const int nExtraX = size.x - m_sizeTemplate.x;
    const int nExtraY = size.y - m_sizeTemplate.y;
    for (std::size_t i = 0; i < m_layout.size(); ++i) {
        const CtlRect r = ResizedRect(m_layout[i].second, &m_pResize[i], nExtraX, nExtraY);
        m_layout[i].first->SetSize(r.x, r.y, r.cx, r.cy);
    }
    Refresh();
    event.Skip();
}

void CLintaraDlg::OnButton(wxCommandEvent& event) {
    switch (event.GetId()) {
        case IDC_BTN_LISTEN:
            m_session.OnBnClickedListen();
            break;
        case IDC_BTN_CLOSE:
            m_session.OnBnClickedClose();
            break;
        case IDC_BTN_DISCONNECT:
            m_session.OnBnClickedDisconnect();
            break;
        case IDC_BTN_CLEAR:
            m_session.OnBnClickedClear();
            break;
        default:
            break;
    }
}

void CLintaraDlg::OnMenuCommand(wxCommandEvent& event) {
    LinkKind kind{};
    if (LinkWindowOfCommand(event.GetId(), kind)) {
        CallAfter([this, kind] { m_pLinkWindows->Open(kind); });
        return;
    }
    OnSysCommand(static_cast<unsigned>(event.GetId()), 0);
}

void CLintaraDlg::OnContextCommand(wxCommandEvent& event) {
    // Once the menu's own loop has ended: the command may open a dialog of its own.
    const int nId = event.GetId();
    CallAfter([this, nId] { m_session.RunCommand(nId); });
}

void CLintaraDlg::OnCloseWindow(wxCloseEvent&) {
    m_session.OnCancel();
}

void CLintaraDlg::OnCharHook(wxKeyEvent& event) {
    const int nKey = event.GetKeyCode();
    const int nMods = event.GetModifiers();
    if (nKey == WXK_ESCAPE && nMods == wxMOD_NONE) {
        m_session.OnCancel();
        return;
    }
    if ((nKey == WXK_RETURN || nKey == WXK_NUMPAD_ENTER) && nMods == wxMOD_NONE) {
        // A push button with the focus takes Enter itself.
        if (dynamic_cast<wxButton*>(FindFocus()) == nullptr) {
            m_session.OnOK();
            return;
        }
    }
    wxWindow* pFocus = FindFocus();
    if (nKey == WXK_MENU || nKey == WXK_WINDOWS_MENU || (nKey == WXK_F10 && nMods == wxMOD_SHIFT)) {
        wxPoint pos(0, 0);
        if (pFocus != nullptr && pFocus != this) {
            pos = ScreenToClient(pFocus->GetScreenPosition());
        }
        const int nFocus = pFocus != nullptr ? pFocus->GetId() : 0;
        const bool bHasMenu =
            nFocus == IDC_LIST_RECV || nFocus == IDC_LIST_CLIENTS || nFocus == IDC_CHECK_AUTOREPLY;
        PopupMenuOf(bHasMenu ? nFocus : 0, pos);
        return;
    }
    LinkKind kind{};
    if (LinkWindowOfKey(CommandKey(nKey), CommandMods(nMods), kind)) {
        m_pLinkWindows->Open(kind);
        return;
    }
    const bool bInEdit = dynamic_cast<wxTextCtrl*>(pFocus) != nullptr;
    if (m_session.HandleKey(CommandKey(nKey), CommandMods(nMods), bInEdit)) {
        return;
    }
    event.Skip();
}

void CLintaraDlg::OnContextMenu(wxContextMenuEvent& event) {
    auto* pWindow = dynamic_cast<wxWindow*>(event.GetEventObject());
    wxPoint pos = event.GetPosition();
    pos = pos == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(pos);
    if (pWindow != nullptr && pWindow == RecvList()) {
        PopupMenuOf(IDC_LIST_RECV, pos);
        return;
    }
    if (pWindow != nullptr && pWindow == ClientList()) {
        // A right click acts on the entry under the pointer.
        if (event.GetPosition() != wxDefaultPosition) {
            CTextList* pList = ClientList();
            const int nEntry = pList->VirtualHitTest(pList->ScreenToClient(event.GetPosition()).y);
            if (nEntry != wxNOT_FOUND) {
                pList->SetSelection(nEntry);
            }
        }
        PopupMenuOf(IDC_LIST_CLIENTS, pos);
        return;
    }
    // GTK hands a right click on the check box to the dialog beneath it.
    if (pWindow != nullptr && (pWindow == AutoReplyCheck() ||
                               (pWindow == this && event.GetPosition() != wxDefaultPosition &&
                                AutoReplyCheck()->GetScreenRect().Contains(event.GetPosition())))) {
        PopupMenuOf(IDC_CHECK_AUTOREPLY, pos);
        return;
    }
    // The dialog's background; the other controls keep their own menus.
    if (pWindow != this && (pWindow == nullptr || pWindow->AcceptsFocus())) {
        event.Skip();
        return;
    }
    PopupMenuOf(0, pos);
}

void CLintaraDlg::PopupMenuOf(int nControl, const wxPoint& pos) {
    const std::vector<MenuEntry> entries = nControl == 0
                                               ? WithLinkWindowEntries(m_session.ContextMenu(0))
                                               : m_session.ContextMenu(nControl);
    if (entries.empty()) {
        return;
    }
    wxMenu menu;
    for (const MenuEntry& e : entries) {
        if (e.nId == 0) {
            menu.AppendSeparator();
            continue;
        }
        wxString strLabel = FromUtf8(e.strLabel);
        if (!e.strAccel.empty()) {
            strLabel += "\t" + FromUtf8(e.strAccel);
        }
        if (e.bCheck) {
            menu.AppendCheckItem(e.nId, strLabel)->Check(e.bChecked);
        } else {
            menu.Append(e.nId, strLabel);
        }
    }
    m_session.BeginModal();
    PopupMenu(&menu, pos);
    m_session.EndModal();
}

// ---------------------------------------------------------------------------------------------
// Message map

// clang-format off
wxBEGIN_EVENT_TABLE(CLintaraDlg, wxDialog)
    EVT_THREAD(WM_RECV_DATA, CLintaraDlg::OnRecvData)
    EVT_THREAD(kWakeId, CLintaraDlg::OnWakeEvent)
    EVT_MENU(IDM_ABOUTBOX, CLintaraDlg::OnMenuCommand)
    EVT_MENU(ID_OPEN_TCP_CLIENT, CLintaraDlg::OnMenuCommand)
    EVT_MENU(ID_OPEN_UDP, CLintaraDlg::OnMenuCommand)
    EVT_MENU_RANGE(ID_RECV_COPY, ID_REPLY_TEXT, CLintaraDlg::OnContextCommand)
    EVT_BUTTON(IDC_BTN_LISTEN, CLintaraDlg::OnButton)
    EVT_BUTTON(IDC_BTN_CLOSE, CLintaraDlg::OnButton)
    EVT_BUTTON(IDC_BTN_DISCONNECT, CLintaraDlg::OnButton)
    EVT_BUTTON(IDC_BTN_CLEAR, CLintaraDlg::OnButton)
    EVT_CHAR_HOOK(CLintaraDlg::OnCharHook)
    EVT_CLOSE(CLintaraDlg::OnCloseWindow)
    EVT_CONTEXT_MENU(CLintaraDlg::OnContextMenu)
    EVT_SHOW(CLintaraDlg::OnShow)
    EVT_IDLE(CLintaraDlg::OnIdle)
    EVT_TIMER(kProbeTimerId, CLintaraDlg::OnProbeTimer)
    EVT_TIMER(kStatusTimerId, CLintaraDlg::OnStatusTimer)
wxEND_EVENT_TABLE()
