// lintaradlg.cpp - the server dialog: construction, the listener callbacks, the posted
// messages, the commands, keyboard and context menu.
#include "lintaradlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "aboutdlg.h"
#include "addresses.h"
#include "port_text.h"
#include "probe.h"
#include "received_text.h"
#include "resource_ids.h"
#include "resource_tables.h"
#include "tcpcustom.h"
#include "textlist.h"

namespace {

constexpr char kAutoReply[] = "recv ok";
constexpr int kAutoReplyLength = 7;
constexpr int kProbeTimerId = 1;
// Wakes the dialog for queued chunks; not a message of the dialog's own.
constexpr int kRecvWakeId = WM_USER + 200;

// One pass of the event loop handles chunks for about this long, so that input and painting
// get their turn under any flood.
constexpr auto kBatchBudget = std::chrono::milliseconds(8);
constexpr std::size_t kBatchTake = 64;
// How often a receive thread waiting for room looks at its exit event.
constexpr auto kRoomSlice = std::chrono::milliseconds(10);

// Dialogs that may still be reported to. A worker holds the lock only while it queues one
// event; the dialog leaves the list before it closes its server, so no report can reach it
// once its destruction has begun, whatever the server's state.
std::mutex s_gateLock;
std::vector<const void*> s_liveOwners;

bool IsLiveOwner(const void* pOwner);

void OpenGate(const void* pOwner) {
    std::lock_guard<std::mutex> lock(s_gateLock);
    s_liveOwners.push_back(pOwner);
}

void CloseGate(const void* pOwner) {
    std::lock_guard<std::mutex> lock(s_gateLock);
    s_liveOwners.erase(std::remove(s_liveOwners.begin(), s_liveOwners.end(), pOwner),
                       s_liveOwners.end());
}

void PostToOwner(void* pOwner, wxEvent* pEvent) {
    {
        std::lock_guard<std::mutex> lock(s_gateLock);
        if (IsLiveOwner(pOwner)) {
            wxQueueEvent(static_cast<CLintaraDlg*>(pOwner), pEvent);
            return;
        }
    }
    delete pEvent;
}

bool IsLiveOwner(const void* pOwner) {
    return std::find(s_liveOwners.begin(), s_liveOwners.end(), pOwner) != s_liveOwners.end();
}

// Counts a modal loop of the dialog's for as long as it runs.
class CModalScope {
public:
    explicit CModalScope(int& nOpen) : m_nOpen(nOpen) { ++m_nOpen; }
    ~CModalScope() { --m_nOpen; }
    CModalScope(const CModalScope&) = delete;
    CModalScope& operator=(const CModalScope&) = delete;

private:
    int& m_nOpen;
};

std::unique_ptr<wchar_t[]> CopyText(const std::wstring& str) {
    std::unique_ptr<wchar_t[]> p(new wchar_t[str.size() + 1]);
    std::copy(str.begin(), str.end(), p.get());
    p[str.size()] = L'\0';
    return p;
}

RecvDataPtr CopyRecord(const RECVDATA& src) {
    RecvDataPtr p(new RECVDATA{});
    p->nLength = src.nLength;
    p->pData = new char[static_cast<std::size_t>(src.nLength) + 1];
    std::memcpy(p->pData, src.pData, static_cast<std::size_t>(src.nLength) + 1);
    std::memcpy(p->szAddress, src.szAddress, sizeof p->szAddress);
    p->nSerial = src.nSerial;
    return p;
}

void PostClientChange(void* pOwner, CTcpCustom* pClient, int nChange) {
    PostToOwner(pOwner, new CClientChangeEvent(nChange, pClient->m_strAddress));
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

CClientChangeEvent::CClientChangeEvent(int nChange, const std::wstring& strAddress)
    : wxThreadEvent(wxEVT_THREAD, WM_CLIENT_CHANGE), m_pText(CopyText(strAddress)) {
    SetInt(nChange);
}

CClientChangeEvent::CClientChangeEvent(const CClientChangeEvent& other)
    : wxThreadEvent(other), m_pText(other.m_pText ? CopyText(other.m_pText.get()) : nullptr) {}

// ---------------------------------------------------------------------------------------------
// Received chunks waiting for the dialog

std::size_t CRecvQueue::Cost(const CRecvDataEvent& event) {
    const RECVDATA* pRecv = event.GetRecord();
    return sizeof(CRecvDataEvent) + sizeof(RECVDATA) +
           (pRecv != nullptr ? static_cast<std::size_t>(pRecv->nLength) + 1 : 0);
}

bool CRecvQueue::Push(std::unique_ptr<CRecvDataEvent> pEvent, CTcpCustom* pClient, bool bMayWait) {
    const std::size_t nCost = Cost(*pEvent);
    const netplat::CAutoEvent* pExit = pClient->m_hExitEvent.get();
    std::unique_lock<std::mutex> lock(m_mtx);
    if (bMayWait && pExit != nullptr && m_nBytes > kMaxPendingBytes && !m_bReleased) {
        ++m_nWaiting;
        while (m_nBytes > kMaxPendingBytes && !m_bReleased) {
            if (m_cvRoom.wait_for(lock, kRoomSlice) == std::cv_status::timeout) {
                // The exit event is looked at without the lock: it is a system call.
                lock.unlock();
                const bool bStopping = pExit->WaitSignalled(std::chrono::milliseconds(0));
                lock.lock();
                if (bStopping) {
                    break;
                }
            }
        }
        --m_nWaiting;
    }
    m_nBytes += nCost;
    m_queue.push_back(std::move(pEvent));
    const bool bWake = !m_bWakePosted;
    m_bWakePosted = true;
    return bWake;
}

std::vector<std::unique_ptr<CRecvDataEvent>> CRecvQueue::Take(std::size_t nMax) {
    std::vector<std::unique_ptr<CRecvDataEvent>> taken;
    bool bRoom = false;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        while (!m_queue.empty() && taken.size() < nMax) {
            m_nBytes -= Cost(*m_queue.front());
            taken.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        bRoom = m_nBytes <= kMaxPendingBytes && m_nWaiting > 0;
    }
    if (bRoom) {
        m_cvRoom.notify_all();
    }
    return taken;
}

bool CRecvQueue::HasMore() {
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_queue.empty()) {
        m_bWakePosted = false;
        return false;
    }
    return true;
}

void CRecvQueue::Release() {
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bReleased = true;
    }
    m_cvRoom.notify_all();
}

void CRecvQueue::Restore() {
    std::lock_guard<std::mutex> lock(m_mtx);
    m_bReleased = false;
}

std::size_t CRecvQueue::Waiting() {
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nWaiting;
}

// ---------------------------------------------------------------------------------------------
// Construction

CLintaraDlg::CLintaraDlg(wxWindow* pParent)
    : wxDialog(pParent, IDD_LINTARA_DIALOG, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX),
      m_hIcon(LoadResIcon(IDR_MAINFRAME)) {
    BuildDialog(this, *FindDlgTemplate(IDD_LINTARA_DIALOG));
    m_btnListen = static_cast<wxButton*>(FindWindow(IDC_BTN_LISTEN));
    m_btnClose = static_cast<wxButton*>(FindWindow(IDC_BTN_CLOSE));
    m_btnDisconnect = static_cast<wxButton*>(FindWindow(IDC_BTN_DISCONNECT));
    m_editAddress = static_cast<wxTextCtrl*>(FindWindow(IDC_EDIT_ADDRESS));
    OpenGate(this);
    OnInitDialog();
    if (ProbeEnabled()) {
        m_pProbeTimer = std::make_unique<wxTimer>(this, kProbeTimerId);
        m_pProbeTimer->Start(100);
    }
}

CLintaraDlg::~CLintaraDlg() {
    CloseGate(this);
    // For good: nothing of this dialog drains the queue any more.
    m_recvQueue.Release();
    if (m_bListening && m_listener.Close(1, std::wstring()) > 0) {
        m_bListening = false;
    }
    // Events still queued own their records and are released with the dialog.
}

void CLintaraDlg::OnInitDialog() {
    UpdateData(false);
    RecvList()->SetLimits(kMaxRecvRows, kMaxRecvBytes);
    m_btnClose->Disable();
    m_btnDisconnect->Disable();
    m_editAddress->SetValue(GetLocalAddresses());
    wxIconBundle icons;
    icons.AddIcon(m_hIcon);
    icons.AddIcon(LoadResIcon(IDR_MAINFRAME, 16));
    SetIcons(icons);
    Centre();
}

void CLintaraDlg::OnShow(wxShowEvent& event) {
    // GTK would focus the top-most control; the first control of the tab order is the port.
    if (event.IsShown()) {
        PortEdit()->SetFocus();
    }
    event.Skip();
}

bool CLintaraDlg::UpdateData(bool bSaveAndValidate) {
    wxTextCtrl* pEdit = PortEdit();
    if (!bSaveAndValidate) {
        pEdit->ChangeValue(wxString::Format("%lu", static_cast<unsigned long>(m_nPort)));
        return true;
    }
    const std::optional<std::uint32_t> nPort = ReadUnsigned(pEdit->GetValue().ToStdWstring());
    if (!nPort) {
        ShowBox("Please enter a positive integer.", wxICON_EXCLAMATION);
        pEdit->SetFocus();
        pEdit->SelectAll();
        return false;
    }
    m_nPort = *nPort;
    return true;
}

std::wstring CLintaraDlg::GetLocalAddresses() {
    return FormatAddresses(hostplat::LocalInterfaceAddresses());
}

wxTextCtrl* CLintaraDlg::PortEdit() const {
    return static_cast<wxTextCtrl*>(FindWindow(IDC_EDIT_PORT));
}
CTextList* CLintaraDlg::ClientList() const {
    return static_cast<CTextList*>(FindWindow(IDC_LIST_CLIENTS));
}
CTextList* CLintaraDlg::RecvList() const {
    return static_cast<CTextList*>(FindWindow(IDC_LIST_RECV));
}
wxCheckBox* CLintaraDlg::AutoReplyCheck() const {
    return static_cast<wxCheckBox*>(FindWindow(IDC_CHECK_AUTOREPLY));
}

// The GTK 3 message dialog shows no icon at all, so the boxes are wx's own, which draw the
// warning sign; without an icon flag they draw none. Caption: the application title.
void CLintaraDlg::ShowBox(const wxString& strText, long nIcon) {
    {
        CModalScope scope(m_nModalOpen);
        wxGenericMessageDialog box(this, strText, wxTheApp->GetAppName(), wxOK | nIcon);
        box.ShowModal();
    }
    ResumePendingBoxes();
}

void CLintaraDlg::ShowAppMessage(const wxString& strText) {
    ShowBox(strText, wxICON_WARNING);
}

void CLintaraDlg::ShowOwnMessage(const wxString& strText) {
    ShowBox(strText, 0);
}

void CLintaraDlg::ReportSendFailure() {
    // Every chunk still queued from a client that has gone fails its reply: one box tells it.
    if (m_bSendFailPending || m_bSendFailOpen) {
        return;
    }
    m_bSendFailPending = true;
    CallAfter(&CLintaraDlg::ShowPendingBoxes);
}

void CLintaraDlg::ResumePendingBoxes() {
    if (m_nModalOpen == 0 && m_bSendFailPending) {
        CallAfter(&CLintaraDlg::ShowPendingBoxes);
    }
}

void CLintaraDlg::ShowPendingBoxes() {
    // With a modal loop of ours running, the box waits for that loop's end.
    if (!m_bSendFailPending || m_nModalOpen > 0) {
        return;
    }
    m_bSendFailPending = false;
    m_bSendFailOpen = true;
    ShowAppMessage(L"发送失败");
    m_bSendFailOpen = false;
}

// ---------------------------------------------------------------------------------------------
// Listener callbacks (worker threads)

void CLintaraDlg::OnClientConnect(void* pOwner, CTcpCustom* pClient) {
    PostClientChange(pOwner, pClient, 0);
}

void CLintaraDlg::OnClientDisconnect(void* pOwner, CTcpCustom* pClient) {
    PostClientChange(pOwner, pClient, 1);
}

void CLintaraDlg::OnClientReceive(void* pOwner, CTcpCustom* pClient, const char* pData,
                                  int nLength) {
    if (nLength <= 0 || pData == nullptr) {
        return;
    }
    ProbeCountReceived();
    RecvDataPtr pRecv(new RECVDATA{});
    pRecv->pData = new char[static_cast<std::size_t>(nLength) + 1];
    std::memcpy(pRecv->pData, pData, static_cast<std::size_t>(nLength));
    pRecv->pData[nLength] = '\0';
    pRecv->nLength = nLength;
    const std::wstring& strAddress = pClient->m_strAddress;
    const std::size_t nChars = std::min(strAddress.size(), std::size(pRecv->szAddress) - 1);
    std::copy_n(strAddress.begin(), nChars, pRecv->szAddress);
    pRecv->nSerial = pClient->m_nSerial;
    auto pEvent = std::make_unique<CRecvDataEvent>(std::move(pRecv), pClient);

    CRecvQueue* pQueue = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_gateLock);
        if (IsLiveOwner(pOwner)) {
            pQueue = &static_cast<CLintaraDlg*>(pOwner)->m_recvQueue;
        }
    }
    // The queue outlives this call: the dialog releases it and joins every receive thread of
    // its listener before it is destroyed.
    if (pQueue == nullptr) {
        return;
    }
    // The dialog's own thread is the one that drains: it never waits here.
    if (pQueue->Push(std::move(pEvent), pClient, !wxIsMainThread())) {
        PostToOwner(pOwner, new wxThreadEvent(wxEVT_THREAD, kRecvWakeId));
    }
}

void CLintaraDlg::OnClientError(void*, CTcpCustom*, int) {
    // The disconnect report that always follows removes the entry; a second removal here
    // would take away the equal entry of another client from the same host.
}

void CLintaraDlg::OnServerError(void*, CTcpListener*, int) {}

// ---------------------------------------------------------------------------------------------
// Message handlers

void CLintaraDlg::OnRecvData(wxThreadEvent& event) {
    auto& recvEvent = static_cast<CRecvDataEvent&>(event);
    const RecvDataPtr pRecv = recvEvent.TakeRecord();
    if (!pRecv) {
        return;
    }
    std::wstring strLine = L"来自： ";
    strLine += pRecv->szAddress;
    strLine += L"  ";
    strLine += DecodeReceived(pRecv->pData, static_cast<std::size_t>(pRecv->nLength));
    RecvList()->Append(strLine);
    if (AutoReplyCheck()->IsChecked() &&
        m_listener.SendToClient(recvEvent.GetClient(), pRecv->nSerial, kAutoReply,
                                kAutoReplyLength) == 0) {
        ReportSendFailure();
    }
}

void CLintaraDlg::OnRecvWake(wxThreadEvent&) {
    // The rest, if any, goes on in the idle passes that follow input and painting.
    if (HandleRecvBatch()) {
        wxWakeUpIdle();
    }
}

bool CLintaraDlg::HandleRecvBatch() {
    if (m_bInBatch) {
        return true;
    }
    m_bInBatch = true;
    const auto deadline = std::chrono::steady_clock::now() + kBatchBudget;
    bool bMore = true;
    while (bMore && std::chrono::steady_clock::now() < deadline) {
        std::vector<std::unique_ptr<CRecvDataEvent>> batch = m_recvQueue.Take(kBatchTake);
        for (const std::unique_ptr<CRecvDataEvent>& pEvent : batch) {
            pEvent->SetEventObject(this);
            ProcessWindowEvent(*pEvent);
        }
        bMore = m_recvQueue.HasMore();
    }
    m_bInBatch = false;
    return bMore;
}

void CLintaraDlg::OnClientChange(wxThreadEvent& event) {
    const std::unique_ptr<wchar_t[]> pText = static_cast<CClientChangeEvent&>(event).TakeText();
    if (!pText) {
        return;
    }
    CTextList* pList = ClientList();
    const wxString strAddress(pText.get());
    if (event.GetInt() == 0) {
        pList->Append(strAddress);
        pList->Flush();
        m_btnDisconnect->Enable();
    } else {
        const int nIndex = pList->FindString(strAddress);
        if (nIndex != wxNOT_FOUND) {
            pList->Delete(static_cast<std::size_t>(nIndex));
        }
    }
}

void CLintaraDlg::OnIdle(wxIdleEvent& event) {
    if (HandleRecvBatch()) {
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
}

// ---------------------------------------------------------------------------------------------
// Commands

void CLintaraDlg::OnBnClickedListen(wxCommandEvent&) {
    UpdateData(true);
    m_listener.m_pOwner = this;
    m_listener.m_nPort = static_cast<int>(m_nPort);
    m_listener.m_pfnOnConnect = &CLintaraDlg::OnClientConnect;
    m_listener.m_pfnOnDisconnect = &CLintaraDlg::OnClientDisconnect;
    m_listener.m_pfnOnReceive = &CLintaraDlg::OnClientReceive;
    m_listener.m_pfnOnClientError = &CLintaraDlg::OnClientError;
    m_listener.m_pfnOnServerError = &CLintaraDlg::OnServerError;
    if (m_listener.Open() > 0) {
        m_bListening = true;
        m_btnClose->Enable();
        DisableButton(m_btnListen);
    } else {
        ShowAppMessage(L"监听失败");
    }
}

int CLintaraDlg::CloseListener(int nMode, const std::wstring& strAddress) {
    m_recvQueue.Release();
    const int nResult = m_listener.Close(nMode, strAddress);
    m_recvQueue.Restore();
    return nResult;
}

void CLintaraDlg::OnBnClickedClose(wxCommandEvent&) {
    if (CloseListener(1, std::wstring()) > 0) {
        m_bListening = false;
        ClientList()->Clear();
        RecvList()->Clear();
        netplat::ReturnFreeMemory();
        m_btnListen->Enable();
        DisableButton(m_btnClose);
        DisableButton(m_btnDisconnect);
    } else {
        ShowAppMessage(L"关闭TCP服务器失败");
    }
}

void CLintaraDlg::OnBnClickedDisconnect(wxCommandEvent&) {
    CTextList* pList = ClientList();
    if (pList->GetCount() == 0) {
        ShowOwnMessage(L"当前没有连接");
        return;
    }
    const int nSel = pList->GetSelection();
    if (nSel == wxNOT_FOUND) {
        ShowOwnMessage(L"请选中一个连接");
        return;
    }
    const std::wstring strAddress = pList->GetString(static_cast<std::size_t>(nSel)).ToStdWstring();
    if (CloseListener(2, strAddress) == 1) {
        wxQueueEvent(this, new CClientChangeEvent(1, strAddress));
    }
}

void CLintaraDlg::DisableButton(wxButton* pButton) {
    // A disabled button that keeps the focus takes the keyboard with it (GTK then delivers
    // no key to the dialog, not even Escape): the focus goes on to the next control first.
    if (FindFocus() == pButton) {
        pButton->Navigate(wxNavigationKeyEvent::IsForward);
    }
    pButton->Disable();
}

void CLintaraDlg::OnBnClickedClear(wxCommandEvent&) {
    RecvList()->Clear();
    // Without this the freed rows stay resident: the heap keeps what it once grew to.
    netplat::ReturnFreeMemory();
}

void CLintaraDlg::OnMenuCommand(wxCommandEvent& event) {
    OnSysCommand(static_cast<unsigned>(event.GetId()), 0);
}

void CLintaraDlg::OnSysCommand(unsigned nID, long) {
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        {
            CModalScope scope(m_nModalOpen);
            CAboutDlg dlgAbout(this);
            dlgAbout.ShowModal();
        }
        ResumePendingBoxes();
    }
}

// ---------------------------------------------------------------------------------------------
// Ending, keyboard, context menu

void CLintaraDlg::EndDialog(int nResult) {
    if (IsModal()) {
        EndModal(nResult);
    } else {
        SetReturnCode(nResult);
        Hide();
    }
}

void CLintaraDlg::OnOK() {
    if (UpdateData(true)) {
        EndDialog(wxID_OK);
    }
}

void CLintaraDlg::OnCancel() {
    EndDialog(wxID_CANCEL);
}

void CLintaraDlg::OnCloseWindow(wxCloseEvent&) {
    OnCancel();
}

void CLintaraDlg::OnCharHook(wxKeyEvent& event) {
    const int nKey = event.GetKeyCode();
    const int nMods = event.GetModifiers();
    if (nKey == WXK_ESCAPE && nMods == wxMOD_NONE) {
        OnCancel();
        return;
    }
    if ((nKey == WXK_RETURN || nKey == WXK_NUMPAD_ENTER) && nMods == wxMOD_NONE) {
        // A push button with the focus takes Enter itself.
        if (dynamic_cast<wxButton*>(FindFocus()) == nullptr) {
            OnOK();
            return;
        }
    }
    if (nKey == WXK_MENU || nKey == WXK_WINDOWS_MENU || (nKey == WXK_F10 && nMods == wxMOD_SHIFT)) {
        wxPoint pos(0, 0);
        if (wxWindow* pFocus = FindFocus(); pFocus != nullptr && pFocus != this) {
            pos = ScreenToClient(pFocus->GetScreenPosition());
        }
        PopupSysMenu(pos);
        return;
    }
    event.Skip();
}

void CLintaraDlg::OnContextMenu(wxContextMenuEvent& event) {
    // Only the dialog's background: controls keep their own menus.
    auto* pWindow = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (pWindow != this && (pWindow == nullptr || pWindow->AcceptsFocus())) {
        event.Skip();
        return;
    }
    wxPoint pos = event.GetPosition();
    pos = pos == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(pos);
    PopupSysMenu(pos);
}

void CLintaraDlg::PopupSysMenu(const wxPoint& pos) {
    const wxString strAboutMenu = LoadResString(IDS_ABOUTBOX);
    if (strAboutMenu.empty()) {
        return;
    }
    wxMenu menu;
    menu.AppendSeparator();
    menu.Append(IDM_ABOUTBOX, strAboutMenu);
    {
        CModalScope scope(m_nModalOpen);
        PopupMenu(&menu, pos);
    }
    ResumePendingBoxes();
}

// ---------------------------------------------------------------------------------------------
// Message map

// clang-format off
wxBEGIN_EVENT_TABLE(CLintaraDlg, wxDialog)
    EVT_THREAD(WM_RECV_DATA, CLintaraDlg::OnRecvData)
    EVT_THREAD(WM_CLIENT_CHANGE, CLintaraDlg::OnClientChange)
    EVT_THREAD(kRecvWakeId, CLintaraDlg::OnRecvWake)
    EVT_MENU(IDM_ABOUTBOX, CLintaraDlg::OnMenuCommand)
    EVT_BUTTON(IDC_BTN_LISTEN, CLintaraDlg::OnBnClickedListen)
    EVT_BUTTON(IDC_BTN_CLOSE, CLintaraDlg::OnBnClickedClose)
    EVT_BUTTON(IDC_BTN_DISCONNECT, CLintaraDlg::OnBnClickedDisconnect)
    EVT_BUTTON(IDC_BTN_CLEAR, CLintaraDlg::OnBnClickedClear)
    EVT_CHAR_HOOK(CLintaraDlg::OnCharHook)
    EVT_CLOSE(CLintaraDlg::OnCloseWindow)
    EVT_CONTEXT_MENU(CLintaraDlg::OnContextMenu)
    EVT_SHOW(CLintaraDlg::OnShow)
    EVT_IDLE(CLintaraDlg::OnIdle)
    EVT_TIMER(kProbeTimerId, CLintaraDlg::OnProbeTimer)
wxEND_EVENT_TABLE()
