// lintaradlg.cpp - the server dialog on wx: construction, the event-loop host the session runs
// on, the events it reports, keyboard and context menus.
#include "lintaradlg.h"

#include "wx_text.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstring>

#include "addresses.h"
#include "commands.h"
#include "dialog_host.h"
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
// Wakes the dialog for what the session's workers queued.
constexpr int kWakeId = kUserMessageBase + 200;

// Deep copy of a posted record for the copy constructor of CRecvDataEvent. The zero byte behind
// the data is copied too: a chunk with nLength 5 allocates and copies 6 bytes. The source must
// therefore have a buffer of nLength + 1 bytes, even when nLength is 0.
RecvDataPtr CopyRecord(const RECVDATA& src) {
    RecvDataPtr p(new RECVDATA{});
    p->nLength = src.nLength;
    // The record was value-initialised, so pData is null until this succeeds; if the allocation
    // throws, the deleter still releases the record properly.
    p->pData = new char[static_cast<std::size_t>(src.nLength) + 1];
    std::memcpy(p->pData, src.pData, static_cast<std::size_t>(src.nLength) + 1);
    std::memcpy(p->szAddress, src.szAddress, sizeof p->szAddress);
    p->nSerial = src.nSerial;
    p->nTimeMs = src.nTimeMs;
    return p;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Posted records

void RecvDataDeleter::operator()(RECVDATA* p) const {
    // The buffer was allocated with new[] apart from the record, so it needs its own delete[], and
    // that has to come first because the pointer to it lies in the record.
    if (p != nullptr) {
        delete[] p->pData;
        delete p;
    }
}

// The event takes over the record, while the client stays a bare pointer that the event does not
// own. WM_RECV_DATA as the event's id is what leads it to OnRecvData in the event table.
CRecvDataEvent::CRecvDataEvent(RecvDataPtr pRecv, CTcpCustom* pClient)
    : wxThreadEvent(wxEVT_THREAD, WM_RECV_DATA), m_pRecv(std::move(pRecv)), m_pClient(pClient) {}

// Clone comes through here. The unique_ptr cannot be shared, so the copy gets a record of its own
// and each event releases just what it owns. An event whose record was already taken is copied
// with a null record, which OnRecvData tolerates.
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
      m_pCoreTimer(std::make_unique<wxTimer>()) {
    m_pCoreTimer->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { m_session.OnTimerDue(); });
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
    RecvList()->Attach(&m_session.Recv().Rows(), &m_session.Recv().Rows());
    ClientList()->Attach(&m_session.Roster().Rows(), nullptr);
    m_session.Settings().Use(&m_settings);
    m_session.Init();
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

// The cast is unchecked: nList must be the id of one of the two list controls. Any other id gives
// a null pointer or a wrongly typed one, and the callers use the result without a test.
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
    return m_session.Recv().Save(PathFromUtf8(Utf8(strPath)));
}

bool CLintaraDlg::StartRecording(const wxString& strPath) {
    return m_session.Recv().StartRecording(PathFromUtf8(Utf8(strPath)));
}

bool CLintaraDlg::FindNext(const wxString& strText) {
    return m_session.Recv().FindNext(Utf8(strText));
}

wxString CLintaraDlg::SelectedRecvText() const {
    return FromUtf8(m_session.Recv().SelectedText());
}

void CLintaraDlg::OnSysCommand(unsigned nID, long) {
    m_session.OnSysCommand(nID);
}

// ---------------------------------------------------------------------------------------------
// The event-loop host (the lists, the dialogs and the controls are in lintaradlg_*.cpp)

void CLintaraDlg::Wake() {
    // wxQueueEvent may be called from any thread and takes ownership of the event, so a worker
    // gets by without touching the window. The event ends up in OnWakeEvent on the GUI thread.
    wxQueueEvent(this, new wxThreadEvent(wxEVT_THREAD, kWakeId));
}

void CLintaraDlg::RunLater(std::function<void()> fn) {
    CallAfter(fn);
}

void CLintaraDlg::ScheduleTimer(int nMs) {
    m_pCoreTimer->Stop();
    // Idle passes come after input and painting, also inside a modal loop.
    m_bDueOnIdle = nMs == 0;
    if (m_bDueOnIdle) {
        wxWakeUpIdle();
    } else if (nMs > 0) {
        m_pCoreTimer->StartOnce(nMs);
    }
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
    m_session.OnWake();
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
    m_session.OnChunk(chunk);
}

void CLintaraDlg::OnIdle(wxIdleEvent& event) {
    if (m_bDueOnIdle) {
        m_bDueOnIdle = false;
        m_session.OnTimerDue();
        if (m_bDueOnIdle) {
            event.RequestMore();
        }
    }
    // The rows that arrived during this pass of the event loop are shown with one refresh.
    RecvList()->Flush();
    event.Skip();
}

void CLintaraDlg::OnProbeTimer(wxTimerEvent&) {
    const CSender& sender = m_session.Sender();
    ProbeTick(RecvList()->GetRowCount(), RecvList()->GetDroppedCount(), sender.RepeatSends(),
              sender.RepeatFailures());
}

void CLintaraDlg::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    const int nExtraX = size.x - m_sizeTemplate.x;
    const int nExtraY = size.y - m_sizeTemplate.y;
    // Each rectangle is computed from its template position, not from its current one, so rounding
    // does not add up over many resizes. With a template width of 600 and a client width of 750,
    // every rule is given 150 extra pixels.
    for (std::size_t i = 0; i < m_layout.size(); ++i) {
        const CtlRect r = ResizedRect(m_layout[i].second, &m_pResize[i], nExtraX, nExtraY);
        m_layout[i].first->SetSize(r.x, r.y, r.cx, r.cy);
    }
    Refresh();
    event.Skip();
}

void CLintaraDlg::OnButton(wxCommandEvent& event) {
    m_session.OnButton(event.GetId());
}

void CLintaraDlg::OnAutoReplyCheck(wxCommandEvent& event) {
    m_session.OnAutoReplyClicked(event.IsChecked());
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
    // The event is not skipped, so wx's own close handling does not run: the session decides, and
    // the window ends only through EndDialog.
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
        const CConsoleSession::MenuRoute route = CConsoleSession::RouteContextMenu(
            pFocus != nullptr && pFocus != this ? pFocus->GetId() : 0, false, false);
        if (route.menu) {
            PopupMenuOf(*route.menu, pos);
        }
        return;
    }
    LinkKind kind{};
    if (LinkWindowOfKey(wxhost::CommandKey(nKey), wxhost::CommandMods(nMods), kind)) {
        m_pLinkWindows->Open(kind);
        return;
    }
    const bool bInEdit = dynamic_cast<wxTextCtrl*>(pFocus) != nullptr;
    if (m_session.HandleKey(wxhost::CommandKey(nKey), wxhost::CommandMods(nMods), bInEdit)) {
        return;
    }
    event.Skip();
}

void CLintaraDlg::OnContextMenu(wxContextMenuEvent& event) {
    auto* pWindow = dynamic_cast<wxWindow*>(event.GetEventObject());
    const bool bByPointer = event.GetPosition() != wxDefaultPosition;
    const wxPoint pos = bByPointer ? ScreenToClient(event.GetPosition()) : wxPoint(0, 0);
    // Static texts are the dialog's background.
    int nControl = -1;
    if (pWindow != nullptr) {
        nControl = pWindow == this || !pWindow->AcceptsFocus() ? 0 : pWindow->GetId();
    }
    // GTK hands a right click on the check box to the dialog beneath it.
    if (pWindow == this && bByPointer &&
        AutoReplyCheck()->GetScreenRect().Contains(event.GetPosition())) {
        nControl = IDC_CHECK_AUTOREPLY;
    }
    const CConsoleSession::MenuRoute route =
        CConsoleSession::RouteContextMenu(nControl, bByPointer, false);
    if (!route.menu) {
        event.Skip();
        return;
    }
    if (route.bSelectUnderPointer) {
        CTextList* pList = List(nControl);
        const int nEntry = pList->VirtualHitTest(pList->ScreenToClient(event.GetPosition()).y);
        if (nEntry != wxNOT_FOUND) {
            pList->SetSelection(nEntry);
        }
    }
    PopupMenuOf(*route.menu, pos);
}

void CLintaraDlg::PopupMenuOf(int nControl, const wxPoint& pos) {
    const std::vector<MenuEntry> entries = nControl == 0
                                               ? WithLinkWindowEntries(m_session.ContextMenu(0))
                                               : m_session.ContextMenu(nControl);
    if (entries.empty()) {
        return;
    }
    wxMenu menu;
    wxhost::FillMenu(menu, entries);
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
    EVT_CHECKBOX(IDC_CHECK_AUTOREPLY, CLintaraDlg::OnAutoReplyCheck)
    EVT_CHAR_HOOK(CLintaraDlg::OnCharHook)
    EVT_CLOSE(CLintaraDlg::OnCloseWindow)
    EVT_CONTEXT_MENU(CLintaraDlg::OnContextMenu)
    EVT_SHOW(CLintaraDlg::OnShow)
    EVT_IDLE(CLintaraDlg::OnIdle)
    EVT_TIMER(kProbeTimerId, CLintaraDlg::OnProbeTimer)
wxEND_EVENT_TABLE()
