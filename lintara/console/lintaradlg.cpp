// lintaradlg.cpp - the server dialog: construction, the listener callbacks, the posted
// messages, the commands, keyboard and context menu.
#include "lintaradlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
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
#include "input_dlg.h"
#include "lintara/platform/host.h"
#include "port_text.h"
#include "probe.h"
#include "received_text.h"
#include "resource_ids.h"
#include "resource_tables.h"
#include "tcpcustom.h"
#include "textlist.h"

namespace {

constexpr int kProbeTimerId = 1;
// Wakes the dialog for queued chunks; not a message of the dialog's own.
constexpr int kRecvWakeId = WM_USER + 200;

// One pass of the event loop handles chunks for about this long, so that input and painting
// get their turn under any flood.
constexpr auto kBatchBudget = std::chrono::milliseconds(8);
// The time is checked between takes, not between chunks, so a small take keeps a pass from running
// far over 8 ms. Four full takes of 64 reach the cap of 256.
constexpr std::size_t kBatchTake = 64;
// And for at most this many: storing a line is cheap, and without a cap one pass would take
// in megabytes at once, so that room for the waiting receive threads came in large bursts.
constexpr std::size_t kBatchMaxChunks = 256;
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

// Takes ownership of pEvent in both cases: wxQueueEvent hands it to the event loop, and without a
// live owner it is deleted here. The check and the queueing share one lock, so CloseGate cannot
// come between them and a dialog being destroyed waits until the event is queued.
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

// Call with s_gateLock held; the answer holds only until the lock is released.
bool IsLiveOwner(const void* pOwner) {
    return std::find(s_liveOwners.begin(), s_liveOwners.end(), pOwner) != s_liveOwners.end();
}

// Counts a modal loop of the dialog's for as long as it runs.
class CModalScope {
public:
    // Nested loops add up: with a box open over the find dialog the count is 2, and it is back at
    // 0 only after both have ended. Since the destructor lowers it, an early return cannot leave
    // it raised.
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

// Copies nLength + 1 bytes and so relies on the terminator that OnClientReceive puts behind the
// data; without it the read would run past the buffer. The copy must come from new char[], because
// RecvDataDeleter frees it with delete[].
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

// The system clock, since the value is later shown as a date. HandleRecvBatch measures its budget
// with the steady clock instead, which a change of the system time does not disturb.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void PostClientChange(void* pOwner, CTcpCustom* pClient, int nChange) {
    PostToOwner(pOwner, new CClientChangeEvent(nChange, *pClient, NowMs()));
}

wxString FormatDateTime(std::int64_t nTimeMs) {
    const hostplat::LocalTime t = hostplat::ToLocalTime(nTimeMs);
    return wxString::Format("%04d-%02d-%02d %02d:%02d:%02d.%03d", t.nYear, t.nMonth, t.nDay,
                            t.nHour, t.nMinute, t.nSecond, t.nMillisecond);
}

std::filesystem::path PathOf(const wxString& strPath) {
    return std::filesystem::path(std::string(strPath.utf8_str()));
}

long RecvListStyle(int nId) {
    return nId == IDC_LIST_RECV ? wxLB_MULTIPLE : 0;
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

// Deep copy: each event owns its record, so two events sharing one would free it twice. An event
// whose record has been taken copies as one without a record. The client pointer is copied as a
// plain address.
CRecvDataEvent::CRecvDataEvent(const CRecvDataEvent& other)
    : wxThreadEvent(other),
      m_pRecv(other.m_pRecv ? CopyRecord(*other.m_pRecv) : nullptr),
      m_pClient(other.m_pClient) {}

CClientChangeEvent::CClientChangeEvent(int nChange, const std::wstring& strAddress)
    : wxThreadEvent(wxEVT_THREAD, WM_CLIENT_CHANGE), m_pText(CopyText(strAddress)) {
    SetInt(nChange);
}

// Copies address and serial while the callback runs, so that OnClientChange need not read the
// client object later, when it may be gone. The handler only stores the pointer.
CClientChangeEvent::CClientChangeEvent(int nChange, const CTcpCustom& client, std::int64_t nTimeMs)
    : wxThreadEvent(wxEVT_THREAD, WM_CLIENT_CHANGE),
      m_pText(CopyText(client.m_strAddress)),
      m_pClient(const_cast<CTcpCustom*>(&client)),
      m_nSerial(client.m_nSerial),
      m_nTimeMs(nTimeMs) {
    SetInt(nChange);
}

CClientChangeEvent::CClientChangeEvent(const CClientChangeEvent& other)
    : wxThreadEvent(other),
      m_pText(other.m_pText ? CopyText(other.m_pText.get()) : nullptr),
      m_pClient(other.m_pClient),
      m_nSerial(other.m_nSerial),
      m_nTimeMs(other.m_nTimeMs) {}

// ---------------------------------------------------------------------------------------------
// Received chunks waiting for the dialog

std::size_t CRecvQueue::Cost(const CRecvDataEvent& event) {
    // Counts the structures as well as the payload, so a flood of tiny chunks reaches the limit
    // too: a chunk of 10 bytes costs both sizes plus 11. Push adds and Take subtracts this figure,
    // so nLength must not change while the event is queued.
    const RECVDATA* pRecv = event.GetRecord();
    return sizeof(CRecvDataEvent) + sizeof(RECVDATA) +
           (pRecv != nullptr ? static_cast<std::size_t>(pRecv->nLength) + 1 : 0);
}

// Queues a chunk, first holding a receive thread back while more than kMaxPendingBytes are
// pending. The limit is tested before the chunk is added, so the total may go over it by that
// chunk. The wait ends with room, with Release or with the client's exit event, and the chunk is
// queued in each case, never dropped. Returns true if the caller has to post the wake event.
bool CRecvQueue::Push(std::unique_ptr<CRecvDataEvent> pEvent, CTcpCustom* pClient, bool bMayWait) {
    const std::size_t nCost = Cost(*pEvent);
    const netplat::CAutoEvent* pExit = pClient->m_hExitEvent.get();
    std::unique_lock<std::mutex> lock(m_mtx);
    if (bMayWait && pExit != nullptr && m_nBytes > kMaxPendingBytes && !m_bReleased) {
        ++m_nWaiting;
        while (m_nBytes > kMaxPendingBytes && !m_bReleased) {
            // Take and Release notify this condition, but the exit event does not, which is why
            // the wait is cut into slices. The lock is given up during that check, so the loop has
            // to test its condition again.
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
    // Only a push that finds the flag clear asks for a wake: a hundred chunks pushed before the
    // dialog drains cost one event, not a hundred.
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
        // Waiting threads are woken only once the total is back within the limit. The notify comes
        // after the unlock, so that a woken thread does not run straight into a mutex still held
        // here.
        bRoom = m_nBytes <= kMaxPendingBytes && m_nWaiting > 0;
    }
    if (bRoom) {
        m_cvRoom.notify_all();
    }
    return taken;
}

// The test for emptiness and the clearing of the flag share one lock. A chunk pushed before is
// seen here, and one pushed after finds the flag clear and asks for a new wake, so none is left
// lying in the queue.
bool CRecvQueue::HasMore() {
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_queue.empty()) {
        m_bWakePosted = false;
        return false;
    }
    return true;
}

// Lifts the limit: threads waiting in Push go on, and later pushes do not wait until Restore. Call
// it before the dialog's thread blocks in closing the listener, because that thread cannot drain
// the queue meanwhile.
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
    BuildDialog(this, *FindDlgTemplate(IDD_LINTARA_DIALOG), &RecvListStyle);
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

// The order matters. The gate closes first, so that workers stop reporting here; then the queue
// lets go of the threads held in Push; only then is the listener closed, which joins them.
// CloseListener would not do, as it restores the limit afterwards.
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
    // The list receives encoded records and this formatter, which reads m_view at the time of the
    // call. That is how RefreshAll can bring a changed time or hex view to rows received earlier.
    RecvList()->SetRecordFormat([this](std::string_view record) { return FormatRecord(record); });
    UpdateReplyTip();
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

// Moves the port between m_nPort and its field: false writes the field, true reads it. If the text
// gives no number, a box is shown, the text is selected for correction and m_nPort keeps its old
// value.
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
    // Only marked here and shown later through CallAfter: the caller, OnRecvData, runs in the
    // middle of a batch, and a box opened there would start a nested event loop inside
    // HandleRecvBatch.
    m_bSendFailPending = true;
    CallAfter(&CLintaraDlg::ShowPendingBoxes);
}

void CLintaraDlg::ResumePendingBoxes() {
    // ShowPendingBoxes leaves its flags set when it finds a modal loop running. Each place that
    // opens such a loop therefore calls this after its CModalScope has ended, which brings the
    // waiting box up.
    if (m_nModalOpen == 0 && (m_bSendFailPending || m_bRecordFailPending)) {
        CallAfter(&CLintaraDlg::ShowPendingBoxes);
    }
}

void CLintaraDlg::ShowPendingBoxes() {
    // With a modal loop of ours running, the box waits for that loop's end.
    if (m_nModalOpen > 0) {
        return;
    }
    if (m_bRecordFailPending) {
        // Cleared before the box opens, so that a new recording failure meanwhile is remembered
        // for another box. A pending send failure is taken up by the ResumePendingBoxes call at
        // the end of ShowBox.
        m_bRecordFailPending = false;
        ShowAppMessage(m_strRecordFailure);  // goes on with the next once it is closed
        return;
    }
    if (!m_bSendFailPending) {
        return;
    }
    m_bSendFailPending = false;
    // While this is set ReportSendFailure ignores further failures, so chunks handled behind the
    // open box do not bring up a second one.
    m_bSendFailOpen = true;
    ShowAppMessage(L"发送失败");
    m_bSendFailOpen = false;
}

// ---------------------------------------------------------------------------------------------
// Listener callbacks (worker threads)

void CLintaraDlg::OnClientConnect(void* pOwner, CTcpCustom* pClient) {
    // 0 reports a connection gained and 1 a connection lost; OnClientChange tests for 0.
    PostClientChange(pOwner, pClient, 0);
}

void CLintaraDlg::OnClientDisconnect(void* pOwner, CTcpCustom* pClient) {
    PostClientChange(pOwner, pClient, 1);
}

// Copies the chunk with its address, serial and arrival time into a record that no longer depends
// on the caller's buffer, and pushes it to the owner's queue. From there a wake event brings it to
// OnRecvWake, and HandleRecvBatch passes it on to OnRecvData. On a receive thread this call may
// block in Push, which slows down a client that sends faster than the dialog can take in.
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
    // A longer address is cut to leave one element free; RECVDATA{} starts zeroed, so that element
    // ends the text.
    const std::size_t nChars = std::min(strAddress.size(), std::size(pRecv->szAddress) - 1);
    std::copy_n(strAddress.begin(), nChars, pRecv->szAddress);
    pRecv->nSerial = pClient->m_nSerial;
    pRecv->nTimeMs = NowMs();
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
        // PostToOwner looks at the gate again, since the dialog may have left the list while Push
        // was waiting.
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
    const std::size_t nLength = static_cast<std::size_t>(std::max(pRecv->nLength, 0));
    const std::string record =
        EncodeRecvRecord(pRecv->nTimeMs, pRecv->szAddress, std::string_view(pRecv->pData, nLength));
    // The file first: it keeps what the bounded list may drop.
    if (m_recorder.IsOpen()) {
        RecordLine(record);
    }
    RecvList()->AppendRecord(record);
    // The statistics may be gone if the client's removal was handled before its queued chunks.
    // Such a chunk is still recorded and listed, only not counted.
    const auto itStats = m_stats.find(pRecv->nSerial);
    if (itStats != m_stats.end()) {
        ++itStats->second.nChunks;
        itStats->second.nBytesIn += nLength;
    }
    if (AutoReplyCheck()->IsChecked()) {
        // One reply goes out per chunk, not per message: text that arrives in three pieces is
        // answered three times.
        if (m_listener.SendToClient(recvEvent.GetClient(), pRecv->nSerial, m_strReply.data(),
                                    static_cast<int>(m_strReply.size())) == 0) {
            ReportSendFailure();
        } else if (itStats != m_stats.end()) {
            itStats->second.nBytesOut += m_strReply.size();
        }
    }
}

wxString CLintaraDlg::FormatRecord(std::string_view blob) const {
    RecvRecord record;
    if (!DecodeRecvRecord(blob, record)) {
        return wxString();
    }
    return wxString(FormatRecvLine(record, m_view));
}

void CLintaraDlg::RecordLine(std::string_view blob) {
    RecvRecord record;
    if (!DecodeRecvRecord(blob, record)) {
        return;
    }
    // Uses the view of this moment, so switching the time or hex display changes the lines
    // recorded from then on, not those already in the file.
    std::wstring strLine = FormatRecvLine(record, m_view);
    BlankControls(strLine);
    std::string strError;
    if (!m_recorder.Append(ToUtf8(strLine), strError)) {
        // Closed at once, so a failing file is told of once; the menu entry shows it off.
        const wxString strPath = wxString::FromUTF8(m_recorder.Path().string());
        m_recorder.Close();
        m_strRecordFailure = L"接收转向文件失败：" + wxString(strError) + L"\n" + strPath;
        m_bRecordFailPending = true;
        CallAfter(&CLintaraDlg::ShowPendingBoxes);
    }
}

void CLintaraDlg::OnRecvWake(wxThreadEvent&) {
    // The rest, if any, goes on in the idle passes that follow input and painting.
    if (HandleRecvBatch()) {
        wxWakeUpIdle();
    }
}

// Handles chunks until the queue is empty, 256 are done or 8 ms have passed, and returns true if
// more may be waiting. Each round has to end with HasMore, because that call clears the wake flag
// once the queue is empty; without it later pushes would post no wake.
bool CLintaraDlg::HandleRecvBatch() {
    // A nested event loop can lead back here during a batch. Taking chunks then would put them
    // ahead of the rest of the outer batch, so the call only answers that there is more to do.
    if (m_bInBatch) {
        return true;
    }
    m_bInBatch = true;
    const auto deadline = std::chrono::steady_clock::now() + kBatchBudget;
    bool bMore = true;
    std::size_t nHandled = 0;
    while (bMore && nHandled < kBatchMaxChunks && std::chrono::steady_clock::now() < deadline) {
        std::vector<std::unique_ptr<CRecvDataEvent>> batch = m_recvQueue.Take(kBatchTake);
        nHandled += batch.size();
        for (const std::unique_ptr<CRecvDataEvent>& pEvent : batch) {
            pEvent->SetEventObject(this);
            // Dispatched at once through the event table rather than queued again, which keeps the
            // chunks in order and their cost within the budget.
            ProcessWindowEvent(*pEvent);
        }
        bMore = m_recvQueue.HasMore();
    }
    m_bInBatch = false;
    return bMore;
}

// Entry i of m_clients belongs to row i of the client list, so both are appended to together and
// deleted at the same index. The statistics are kept apart, by serial.
void CLintaraDlg::OnClientChange(wxThreadEvent& event) {
    const std::unique_ptr<wchar_t[]> pText = static_cast<CClientChangeEvent&>(event).TakeText();
    if (!pText) {
        return;
    }
    const auto& change = static_cast<CClientChangeEvent&>(event);
    CTextList* pList = ClientList();
    const wxString strAddress(pText.get());
    if (event.GetInt() == 0) {
        pList->Append(strAddress);
        pList->Flush();
        m_clients.push_back({change.GetClient(), change.GetSerial()});
        if (change.GetSerial() != 0) {
            m_stats.try_emplace(change.GetSerial()).first->second.nSinceMs = change.GetTimeMs();
        }
        m_btnDisconnect->Enable();
    } else {
        // Entries of equal text look alike: the one of the connection that went, if it is
        // there, else the first of that text.
        int nIndex = wxNOT_FOUND;
        for (std::size_t i = 0; change.GetSerial() != 0 && i < m_clients.size(); ++i) {
            // With rows A, B, A and serials 5, 6, 7, the loss of 7 removes the third row, where a
            // search by text would take the first. With serial 0 the loop does not run and the
            // text alone decides.
            if (m_clients[i].nSerial == change.GetSerial() && pList->GetString(i) == strAddress) {
                nIndex = static_cast<int>(i);
                break;
            }
        }
        if (nIndex == wxNOT_FOUND) {
            nIndex = pList->FindString(strAddress);
        }
        if (nIndex != wxNOT_FOUND) {
            RemoveClientEntry(static_cast<std::size_t>(nIndex));
        }
    }
}

void CLintaraDlg::RemoveClientEntry(std::size_t n) {
    ClientList()->Delete(n);
    if (n >= m_clients.size()) {
        return;
    }
    const std::uint64_t nSerial = m_clients[n].nSerial;
    m_clients.erase(m_clients.begin() + static_cast<std::ptrdiff_t>(n));
    // Statistics belong to a serial, not to a row, so they stay while another entry still carries
    // the same serial.
    const bool bStillListed =
        std::any_of(m_clients.begin(), m_clients.end(),
                    [&](const ClientEntry& e) { return e.nSerial == nSerial; });
    if (!bStillListed) {
        m_stats.erase(nSerial);
    }
}

void CLintaraDlg::ClearClientEntries() {
    ClientList()->Clear();
    m_clients.clear();
    m_stats.clear();
}

void CLintaraDlg::OnIdle(wxIdleEvent& event) {
    if (HandleRecvBatch()) {
        // Keeps idle events coming while chunks remain. This is needed because the wake flag is
        // still set then, so new pushes post no event of their own.
        event.RequestMore();
    }
    // The rows that arrived during this pass of the event loop are shown with one refresh.
    RecvList()->Flush();
    event.Skip();
}

void CLintaraDlg::OnProbeTimer(wxTimerEvent&) {
    // The largest value stands for nothing reported yet, so the first tick reports even counts of
    // zero; after that only a change does.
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
    // Owner and callbacks must be in place before Open, after which worker threads may use them.
    // The callbacks are static and find their way back to this dialog through m_pOwner.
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

// Lifts the queue limit while the listener closes. This thread is the one that drains the queue,
// and it is busy in Close; with the limit in force, a receive thread waiting in Push would hold
// the close up until it next looked at its exit event. Restore puts the limit back for the
// connections that remain or come later. Mode 1 closes the server, mode 2 the client with the
// given address.
int CLintaraDlg::CloseListener(int nMode, const std::wstring& strAddress) {
    m_recvQueue.Release();
    const int nResult = m_listener.Close(nMode, strAddress);
    m_recvQueue.Restore();
    return nResult;
}

void CLintaraDlg::OnBnClickedClose(wxCommandEvent&) {
    if (CloseListener(1, std::wstring()) > 0) {
        m_bListening = false;
        // The rows go at once, without waiting for disconnect reports. A report handled while the
        // list is still empty finds no row and changes nothing.
        ClearClientEntries();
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
    // The low four bits are masked off before the comparison, as is usual for Windows system
    // commands: an id ending in hex 3 counts like the same id ending in 0.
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

// Sees keys before the focused control does. Escape comes first, then Enter, the menu keys and the
// accelerators; a key that none of them takes is passed on with Skip.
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
        wxWindow* pFocus = FindFocus();
        if (pFocus != nullptr && pFocus != this) {
            // The popup functions expect positions relative to the dialog, so the control's screen
            // position is converted. If no control has the focus, the menu opens in the dialog's
            // top left corner.
            pos = ScreenToClient(pFocus->GetScreenPosition());
        }
        if (pFocus != nullptr && pFocus == RecvList()) {
            PopupRecvMenu(pos);
        } else if (pFocus != nullptr && pFocus == ClientList()) {
            PopupClientMenu(pos);
        } else if (pFocus != nullptr && pFocus == AutoReplyCheck()) {
            PopupReplyMenu(pos);
        } else {
            PopupSysMenu(pos);
        }
        return;
    }
    if (HandleAccelerator(nKey, nMods)) {
        return;
    }
    event.Skip();
}

// Returns true if the key was used up. The modifiers must match exactly, so Ctrl+Shift+C is not
// taken as Ctrl+C. In a text field Ctrl+A and Ctrl+C are left alone, while Ctrl+T, H, F and S work
// there as well.
bool CLintaraDlg::HandleAccelerator(int nKey, int nMods) {
    if (nKey == WXK_F3 && nMods == wxMOD_NONE) {
        OnCommand(ID_RECV_FIND_NEXT);
        return true;
    }
    if (nMods != wxMOD_CONTROL) {
        return false;
    }
    // In the two edits Ctrl+A and Ctrl+C are the edit's own.
    const bool bInEdit = dynamic_cast<wxTextCtrl*>(FindFocus()) != nullptr;
    switch (nKey) {
        case 'C':
            if (bInEdit) {
                return false;
            }
            OnCommand(ID_RECV_COPY);
            return true;
        case 'A':
            if (bInEdit) {
                return false;
            }
            OnCommand(ID_RECV_SELECT_ALL);
            return true;
        case 'T':
            OnCommand(ID_RECV_SHOW_TIME);
            return true;
        case 'H':
            OnCommand(ID_RECV_SHOW_HEX);
            return true;
        case 'F':
            OnCommand(ID_RECV_FIND);
            return true;
        case 'S':
            OnCommand(ID_RECV_SAVE);
            return true;
        default:
            return false;
    }
}

void CLintaraDlg::OnContextMenu(wxContextMenuEvent& event) {
    auto* pWindow = dynamic_cast<wxWindow*>(event.GetEventObject());
    wxPoint pos = event.GetPosition();
    // wxDefaultPosition marks a menu asked for by keyboard; there is no pointer position to
    // convert, so the corner of the dialog is used.
    pos = pos == wxDefaultPosition ? wxPoint(0, 0) : ScreenToClient(pos);
    if (pWindow != nullptr && pWindow == RecvList()) {
        PopupRecvMenu(pos);
        return;
    }
    if (pWindow != nullptr && pWindow == ClientList()) {
        // A right click acts on the entry under the pointer.
        if (event.GetPosition() != wxDefaultPosition) {
            CTextList* pList = ClientList();
            // Selected before the menu opens, because the menu's commands read the selection when
            // they run. A click below the last entry leaves the selection as it is.
            const int nEntry = pList->VirtualHitTest(pList->ScreenToClient(event.GetPosition()).y);
            if (nEntry != wxNOT_FOUND) {
                pList->SetSelection(nEntry);
            }
        }
        PopupClientMenu(pos);
        return;
    }
    // GTK hands a right click on the check box to the dialog beneath it.
    if (pWindow != nullptr && (pWindow == AutoReplyCheck() ||
                               (pWindow == this && event.GetPosition() != wxDefaultPosition &&
                                AutoReplyCheck()->GetScreenRect().Contains(event.GetPosition())))) {
        PopupReplyMenu(pos);
        return;
    }
    // The dialog's background; the other controls keep their own menus.
    if (pWindow != this && (pWindow == nullptr || pWindow->AcceptsFocus())) {
        // Only controls that can take the focus are passed on; a label, which cannot, counts as
        // background and gets the dialog's menu.
        event.Skip();
        return;
    }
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
    PopupMenuAt(menu, pos);
}

void CLintaraDlg::PopupMenuAt(wxMenu& menu, const wxPoint& pos) {
    {
        // PopupMenu returns only when the menu has closed, so an open menu counts as a modal loop
        // and holds failure boxes back.
        CModalScope scope(m_nModalOpen);
        PopupMenu(&menu, pos);
    }
    ResumePendingBoxes();
}

// The control menus end with the About entry as well: the keyboard opens the menu of the
// control with the focus, and the About box stays within its reach from everywhere. Without
// its access key there, which 全选 and 发送给全部 use.
void CLintaraDlg::AppendAboutEntry(wxMenu& menu) {
    wxString strAboutMenu = LoadResString(IDS_ABOUTBOX);
    if (strAboutMenu.empty()) {
        return;
    }
    strAboutMenu.Replace("&", "");
    menu.AppendSeparator();
    menu.Append(IDM_ABOUTBOX, strAboutMenu);
}

void CLintaraDlg::PopupRecvMenu(const wxPoint& pos) {
    // Built anew for each opening, so the check marks come straight from m_view and the recorder
    // and need no upkeep elsewhere.
    wxMenu menu;
    menu.Append(ID_RECV_COPY, L"复制(&C)\tCtrl+C");
    menu.Append(ID_RECV_SELECT_ALL, L"全选(&A)\tCtrl+A");
    menu.AppendSeparator();
    menu.AppendCheckItem(ID_RECV_SHOW_TIME, L"显示时间(&T)\tCtrl+T")->Check(m_view.bTime);
    menu.AppendCheckItem(ID_RECV_SHOW_HEX, L"十六进制显示(&H)\tCtrl+H")->Check(m_view.bHex);
    menu.AppendSeparator();
    menu.Append(ID_RECV_FIND, L"查找(&F)…\tCtrl+F");
    menu.Append(ID_RECV_SAVE, L"保存接收区(&S)…\tCtrl+S");
    menu.AppendCheckItem(ID_RECV_TO_FILE, L"接收转向文件(&R)…")->Check(m_recorder.IsOpen());
    AppendAboutEntry(menu);
    PopupMenuAt(menu, pos);
}

void CLintaraDlg::PopupClientMenu(const wxPoint& pos) {
    wxMenu menu;
    menu.Append(ID_CLIENT_SEND, L"发送(&S)…");
    menu.Append(ID_CLIENT_SEND_ALL, L"发送给全部(&A)…");
    menu.AppendSeparator();
    menu.Append(ID_CLIENT_DISCONNECT, L"断开(&D)");
    menu.Append(ID_CLIENT_INFO, L"信息(&I)");
    AppendAboutEntry(menu);
    PopupMenuAt(menu, pos);
}

void CLintaraDlg::PopupReplyMenu(const wxPoint& pos) {
    wxMenu menu;
    menu.Append(ID_REPLY_TEXT, L"回复内容(&R)…");
    AppendAboutEntry(menu);
    PopupMenuAt(menu, pos);
}

void CLintaraDlg::OnContextCommand(wxCommandEvent& event) {
    // Once the menu's own loop has ended: the command may open a dialog of its own.
    const int nId = event.GetId();
    // The id is captured by value, since the event no longer exists when the call runs.
    CallAfter([this, nId] { OnCommand(nId); });
}

// ---------------------------------------------------------------------------------------------
// The operator's workbench: views, find, save, recording, send, client information, reply

int CLintaraDlg::RunModal(wxDialog& dlg) {
    int nResult = wxID_CANCEL;
    {
        CModalScope scope(m_nModalOpen);
        nResult = dlg.ShowModal();
    }
    ResumePendingBoxes();
    return nResult;
}

// Menu entries and accelerators meet here and so behave alike. The menu entries arrive through
// CallAfter, the keys directly from HandleAccelerator.
void CLintaraDlg::OnCommand(int nId) {
    switch (nId) {
        case ID_RECV_COPY:
            CopySelected();
            break;
        case ID_RECV_SELECT_ALL:
            RecvList()->Flush();
            RecvList()->SelectAll();
            break;
        case ID_RECV_SHOW_TIME:
            m_view.bTime = !m_view.bTime;
            RecvList()->RefreshAll();
            break;
        case ID_RECV_SHOW_HEX:
            m_view.bHex = !m_view.bHex;
            RecvList()->RefreshAll();
            break;
        case ID_RECV_FIND:
            OpenFindDialog();
            break;
        case ID_RECV_FIND_NEXT:
            if (m_strFind.empty()) {
                OpenFindDialog();
            } else if (!FindNext(m_strFind)) {
                ShowOwnMessage(L"找不到“" + m_strFind + L"”");
            }
            break;
        case ID_RECV_SAVE:
            ChooseSaveFile();
            break;
        case ID_RECV_TO_FILE:
            if (m_recorder.IsOpen()) {
                StopRecording();
            } else {
                ChooseRecordFile();
            }
            break;
        case ID_CLIENT_SEND:
            OpenSendDialog(false);
            break;
        case ID_CLIENT_SEND_ALL:
            OpenSendDialog(true);
            break;
        case ID_CLIENT_DISCONNECT: {
            // The button's handler does not look at its event, so a made-up click gives the menu
            // entry the same checks and messages.
            wxCommandEvent click(wxEVT_BUTTON, IDC_BTN_DISCONNECT);
            OnBnClickedDisconnect(click);
            break;
        }
        case ID_CLIENT_INFO: {
            std::size_t n = 0;
            if (SelectedClient(n)) {
                ShowOwnMessage(ClientInfoText(n));
            }
            break;
        }
        case ID_REPLY_TEXT:
            OpenReplyDialog();
            break;
        default:
            break;
    }
}

wxString CLintaraDlg::SelectedRecvText() const {
    const CTextList* pList = RecvList();
    wxString strText;
    for (std::size_t n : pList->GetSelections()) {
        strText += pList->GetShownString(n);
        strText += L'\n';
    }
    return strText;
}

void CLintaraDlg::CopySelected() {
    const wxString strText = SelectedRecvText();
    if (strText.empty()) {
        return;
    }
    wxClipboardLocker lock;
    if (!!lock) {
        wxTheClipboard->SetData(new wxTextDataObject(strText));
    }
}

// Searches from the row after the selected one round to the selected row itself, with case taken
// into account. A hit becomes the selection and thus the start of the next call, so repeated calls
// step from hit to hit.
bool CLintaraDlg::FindNext(const wxString& strText) {
    CTextList* pList = RecvList();
    pList->Flush();
    const std::size_t nCount = pList->GetCount();
    const std::size_t nFirstRow = nCount - pList->GetRowCount();  // past the note
    if (strText.empty() || nCount == nFirstRow) {
        return false;
    }
    const int nSel = pList->GetSelection();
    std::size_t nStart = nSel == wxNOT_FOUND ? nFirstRow : static_cast<std::size_t>(nSel) + 1;
    for (std::size_t i = 0; i < nCount - nFirstRow; ++i) {
        std::size_t n = nStart + i;
        // Wraps past the end to the first real row. With nCount 5, nFirstRow 1 and row 3 selected,
        // nStart is 4 and n runs through 4, 5, 6, 7; the last three become 1, 2 and 3, so the
        // selected row is tested last.
        n = n < nCount ? n : nFirstRow + (n - nCount) % (nCount - nFirstRow);
        if (pList->GetShownString(n).Find(strText) != wxNOT_FOUND) {
            pList->SelectOnly(n);
            return true;
        }
    }
    return false;
}

void CLintaraDlg::OpenFindDialog() {
    CInputDlg dlg(this, IDD_FIND, L"查找", [this](const wxString& strText, bool, bool& bDone) {
        // Stays false, so the dialog remains open and each Enter finds the next hit. The term is
        // kept in m_strFind for F3 and for the next opening; an empty one returns early and leaves
        // the old term in place.
        bDone = false;
        if (strText.empty()) {
            return wxString();
        }
        m_strFind = strText;
        return FindNext(strText) ? wxString() : wxString(L"找不到“" + strText + L"”");
    });
    dlg.TextField()->ChangeValue(m_strFind);
    dlg.TextField()->SelectAll();
    RunModal(dlg);
}

bool CLintaraDlg::SaveReceived(const wxString& strPath) {
    CTextList* pList = RecvList();
    std::size_t n = pList->GetCount() - pList->GetRowCount();  // the note is not a line
    const std::size_t nEnd = pList->GetCount();
    std::string strError;
    // The lambda is the source of lines: each call gives one row and moves n on, and false at nEnd
    // ends the file. The rows cannot change meanwhile, since chunks are added on this same thread.
    const bool bSaved = SaveLines(
        PathOf(strPath),
        [&](std::string& line) {
            if (n >= nEnd) {
                return false;
            }
            line = pList->GetShownString(n++).utf8_str();
            return true;
        },
        strError);
    if (!bSaved) {
        ShowAppMessage(L"保存失败：" + wxString(strError) + L"\n" + strPath);
    }
    return bSaved;
}

void CLintaraDlg::ChooseSaveFile() {
    wxFileDialog dlg(this, L"保存接收区", wxString(), L"接收区.txt",
                     L"文本文件 (*.txt)|*.txt|所有文件 (*)|*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (RunModal(dlg) == wxID_OK && !dlg.GetPath().empty()) {
        SaveReceived(dlg.GetPath());
    }
}

bool CLintaraDlg::StartRecording(const wxString& strPath) {
    std::string strError;
    if (!m_recorder.Open(PathOf(strPath), strError)) {
        ShowAppMessage(L"接收转向文件失败：" + wxString(strError) + L"\n" + strPath);
        return false;
    }
    return true;
}

void CLintaraDlg::StopRecording() {
    m_recorder.Close();
}

void CLintaraDlg::ChooseRecordFile() {
    // Appended to, so an existing file is no question of overwriting.
    wxFileDialog dlg(this, L"接收转向文件", wxString(), L"接收.txt",
                     L"文本文件 (*.txt)|*.txt|所有文件 (*)|*", wxFD_SAVE);
    if (RunModal(dlg) == wxID_OK && !dlg.GetPath().empty()) {
        StartRecording(dlg.GetPath());
    }
}

// Tells the operator itself why there is no client to act on, so callers just stop on false; n is
// then left unchanged.
bool CLintaraDlg::SelectedClient(std::size_t& n) {
    CTextList* pList = ClientList();
    if (pList->GetCount() == 0) {
        ShowOwnMessage(L"当前没有连接");
        return false;
    }
    const int nSel = pList->GetSelection();
    if (nSel == wxNOT_FOUND) {
        ShowOwnMessage(L"请选中一个连接");
        return false;
    }
    n = static_cast<std::size_t>(nSel);
    return true;
}

wxString CLintaraDlg::ClientInfoText(std::size_t n) const {
    const CTextList* pList = ClientList();
    wxString strInfo = L"客户端：" + pList->GetString(n);
    // The row index leads to the serial, and the serial to the statistics. end() covers both a row
    // without an entry and an entry without statistics.
    const auto it = n < m_clients.size() ? m_stats.find(m_clients[n].nSerial) : m_stats.end();
    if (it == m_stats.end()) {
        return strInfo + L"\n没有这个连接的记录";
    }
    const ClientStats& s = it->second;
    strInfo += L"\n连接时间：" + FormatDateTime(s.nSinceMs);
    strInfo +=
        wxString::Format(L"\n收到：%llu 块，%llu 字节", static_cast<unsigned long long>(s.nChunks),
                         static_cast<unsigned long long>(s.nBytesIn));
    strInfo += wxString::Format(L"\n发出：%llu 字节", static_cast<unsigned long long>(s.nBytesOut));
    return strInfo;
}

int CLintaraDlg::SendBytes(const ClientEntry& entry, const std::string& bytes) {
    // The cast to int holds for bytes from the send dialog, as ReadBytes lets at most 16384
    // through.
    const int nResult = m_listener.SendToClient(entry.pClient, entry.nSerial, bytes.data(),
                                                static_cast<int>(bytes.size()));
    if (nResult == 1) {
        const auto it = m_stats.find(entry.nSerial);
        if (it != m_stats.end()) {
            it->second.nBytesOut += bytes.size();
        }
    }
    return nResult;
}

void CLintaraDlg::OpenSendDialog(bool bAll) {
    std::vector<ClientEntry> targets;
    wxString strCaption = L"发送给全部";
    if (bAll) {
        if (m_clients.empty()) {
            ShowOwnMessage(L"当前没有连接");
            return;
        }
    } else {
        std::size_t n = 0;
        if (!SelectedClient(n)) {
            return;
        }
        // The target is fixed by pointer and serial when the dialog opens, and the lambda holds
        // its own copy. If the row has no entry, targets stays empty and each attempt reports a
        // failure.
        if (n < m_clients.size()) {
            targets.push_back(m_clients[n]);
        }
        strCaption = L"发送到 " + ClientList()->GetString(n);
    }
    CInputDlg dlg(this, IDD_SEND, strCaption,
                  [this, bAll, targets](const wxString& strText, bool bHex, bool& bDone) {
                      // Left false on each path, so the dialog stays open for another send and the
                      // status line tells the result.
                      bDone = false;
                      std::string bytes;
                      wxString strStatus;
                      if (!CInputDlg::ReadBytes(strText, bHex, bytes, strStatus)) {
                          return strStatus;
                      }
                      // To all: those listed now, which may have changed since it opened.
                      const std::vector<ClientEntry> to = bAll ? m_clients : targets;
                      std::size_t nFailed = 0;
                      for (const ClientEntry& entry : to) {
                          // A failed client does not stop the sends to the rest. With five targets
                          // and two failures, the status names 5 first and then 2.
                          nFailed += SendBytes(entry, bytes) == 1 ? 0 : 1;
                      }
                      if (to.empty() || (!bAll && nFailed > 0)) {
                          return wxString(L"发送失败");
                      }
                      if (nFailed > 0) {
                          return wxString::Format(L"发送失败：%zu 个连接中有 %zu 个", to.size(),
                                                  nFailed);
                      }
                      return bAll ? wxString::Format(L"已发送给 %zu 个连接，各 %zu 字节", to.size(),
                                                     bytes.size())
                                  : wxString::Format(L"已发送 %zu 字节", bytes.size());
                  });
    RunModal(dlg);
}

bool CLintaraDlg::SetReply(const std::string& strReply) {
    if (strReply.empty()) {
        return false;
    }
    m_strReply = strReply;
    UpdateReplyTip();
    return true;
}

// Called at the start and by SetReply, so the tip stays true as long as the reply is changed only
// through SetReply.
void CLintaraDlg::UpdateReplyTip() {
    const wxString strTip =
        IsPlainText(m_strReply)
            ? L"回复内容：" + wxString::FromUTF8(m_strReply.data(), m_strReply.size())
            : L"回复内容（十六进制）：" + wxString(HexBytes(m_strReply));
    AutoReplyCheck()->SetToolTip(strTip);
}

void CLintaraDlg::OpenReplyDialog() {
    CInputDlg dlg(
        this, IDD_REPLY, L"回复内容", [this](const wxString& strText, bool bHex, bool& bDone) {
            std::string bytes;
            wxString strStatus;
            // SetReply runs only on bytes that ReadBytes has accepted; the dialog closes once the
            // reply has been taken over.
            bDone = CInputDlg::ReadBytes(strText, bHex, bytes, strStatus) && SetReply(bytes);
            // Replaces the general message with one about the reply. The match is by wording, so
            // this text must stay equal to the one in ReadBytes.
            if (!bDone && bytes.empty() && strStatus == L"内容为空") {
                strStatus = L"回复内容不能为空";
            }
            return strStatus;
        });
    dlg.ShowBytes(m_strReply);
    RunModal(dlg);
}

// ---------------------------------------------------------------------------------------------
// Message map

// clang-format off
wxBEGIN_EVENT_TABLE(CLintaraDlg, wxDialog)
    EVT_THREAD(WM_RECV_DATA, CLintaraDlg::OnRecvData)
    EVT_THREAD(WM_CLIENT_CHANGE, CLintaraDlg::OnClientChange)
    EVT_THREAD(kRecvWakeId, CLintaraDlg::OnRecvWake)
    EVT_MENU(IDM_ABOUTBOX, CLintaraDlg::OnMenuCommand)
    EVT_MENU_RANGE(ID_RECV_COPY, ID_REPLY_TEXT, CLintaraDlg::OnContextCommand)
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
