// console_session.cpp - the server dialog without its window: construction and the gate,
// the listener callbacks, the messages, the commands, the operator's workbench.
#include "console_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <utility>

#include "addresses.h"
#include "dialog_layout.h"
#include "dialog_templates.h"
#include "lintara/platform/host.h"
#include "list_policy.h"
#include "port_text.h"
#include "probe.h"
#include "resource_ids.h"
#include "tcpcustom.h"
#include "utf8.h"

namespace {

// One pass of the event loop handles chunks for about this long, so that input and painting
// get their turn under any flood.
constexpr auto kBatchBudget = std::chrono::milliseconds(8);
constexpr std::size_t kBatchTake = 64;
// And for at most this many: storing a line is cheap, and without a cap one pass would take
// in megabytes at once, so that room for the waiting receive threads came in large bursts.
constexpr std::size_t kBatchMaxChunks = 256;

// Sessions that may still be reported to, by the owner key the listener hands the callbacks.
// A worker holds the lock only while it queues one report; a session leaves the list before
// it closes its server, so no report can reach it once its end has begun.
std::mutex s_gateLock;
std::vector<std::pair<const void*, CConsoleSession*>> s_liveOwners;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string FormatCount(const char* pszFormat, std::size_t a, std::size_t b = 0) {
    char sz[160];
    std::snprintf(sz, sizeof sz, pszFormat, a, b);
    return sz;
}

// The receive list's menu, then the client list's and the check box's; 0 is a separator.
const int s_recvMenu[] = {ID_RECV_COPY,      ID_RECV_SELECT_ALL, 0,
                          ID_RECV_SHOW_TIME, ID_RECV_SHOW_HEX,   0,
                          ID_RECV_FIND,      ID_RECV_SAVE,       ID_RECV_TO_FILE};
const int s_clientMenu[] = {ID_CLIENT_SEND, ID_CLIENT_SEND_ALL, 0, ID_CLIENT_DISCONNECT,
                            ID_CLIENT_INFO};
const int s_replyMenu[] = {ID_REPLY_TEXT};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and the gate

CConsoleSession::CConsoleSession(IConsoleView& view, const void* pOwnerKey)
    : m_frontEnd(view),
      m_pOwnerKey(pOwnerKey != nullptr ? pOwnerKey : this),
      m_idOwner(std::this_thread::get_id()),
      m_sender(view, m_listener, m_roster, [this](const FileRequest& request) {
          BeginModal();
          std::optional<std::filesystem::path> path = m_frontEnd.ChooseFile(request);
          EndModal();
          return path;
      }) {
    m_status.SetActivitySource([this] { return m_sender.ActivityText(); });
    m_sender.SetSentCounter([this](std::size_t nBytes) { m_status.CountSent(nBytes); });
    SetHistoryHooks(
        [this] { return m_sender.History(); },
        [this](std::vector<std::string> history) { m_sender.SetHistory(std::move(history)); });
    std::lock_guard<std::mutex> lock(s_gateLock);
    s_liveOwners.emplace_back(m_pOwnerKey, this);
}

CConsoleSession::~CConsoleSession() {
    Shutdown();
}

void CConsoleSession::Shutdown() {
    if (m_bShutDown) {
        return;
    }
    m_bShutDown = true;
    m_sender.StopAll();
    {
        std::lock_guard<std::mutex> lock(s_gateLock);
        s_liveOwners.erase(std::remove_if(s_liveOwners.begin(), s_liveOwners.end(),
                                          [this](const auto& e) { return e.second == this; }),
                           s_liveOwners.end());
    }
    // For good: nothing of this session drains the queue any more.
    m_recvQueue.Release();
    if (m_bListening && m_listener.Close(1, std::wstring()) > 0) {
        m_bListening = false;
    }
}

CConsoleSession* CConsoleSession::LiveSessionLocked(const void* pOwner) {
    for (const auto& [pKey, pSession] : s_liveOwners) {
        if (pKey == pOwner) {
            return pSession;
        }
    }
    return nullptr;
}

void CConsoleSession::Init() {
    UpdateData(false);
    UpdateReplyTip();
    m_frontEnd.EnableButton(IDC_BTN_CLOSE, false);
    m_frontEnd.EnableButton(IDC_BTN_DISCONNECT, false);
    m_frontEnd.SetControlText(IDC_EDIT_ADDRESS, HostAddressText());
    if (m_pSettings != nullptr) {
        m_remembered = ReadRemembered(*m_pSettings);
        ApplyRemembered();
        std::string strNote = m_pSettings->Problem();
        if (strNote.empty() && m_remembered.nUnread > 0) {
            strNote = "设置中 " + std::to_string(m_remembered.nUnread) + " 项无法读取，已用默认值";
        }
        m_status.SettingsNote(std::move(strNote));
    }
    m_bInitDone = true;
    UpdateStatus();
}

// ---------------------------------------------------------------------------------------------
// Remembered settings

void CConsoleSession::ApplyRemembered() {
    const Remembered& r = m_remembered;
    m_nPort = ReadUnsigned(r.strPort).value_or(m_nPort);
    m_frontEnd.SetControlText(IDC_EDIT_PORT, r.strPort);
    m_frontEnd.SetChecked(IDC_CHECK_AUTOREPLY, r.bAutoReply);
    SetReply(r.reply);
    m_log.SetView({r.bShowTime, r.bShowHex});
    if (r.windowSize) {
        m_frontEnd.ResizeClientArea(FitClientArea({r.windowSize->first, r.windowSize->second},
                                                  m_frontEnd.LargestClientArea()));
    }
    if (m_fnSetHistory) {
        m_fnSetHistory(r.history);
    }
}

void CConsoleSession::SaveSettings() {
    if (m_pSettings == nullptr) {
        return;
    }
    Remembered& r = m_remembered;
    // A text that is no port is not worth keeping: the last good one stays.
    const std::string strPort = m_frontEnd.ControlText(IDC_EDIT_PORT);
    if (strPort.size() <= 20 && ReadUnsigned(strPort)) {
        r.strPort = strPort;
    }
    r.bAutoReply = m_frontEnd.IsChecked(IDC_CHECK_AUTOREPLY);
    r.reply = m_strReply;
    r.bShowTime = m_log.View().bTime;
    r.bShowHex = m_log.View().bHex;
    const DialogSize size = m_frontEnd.ClientArea();
    if (size.cx > 0 && size.cy > 0) {
        r.windowSize = std::make_pair(size.cx, size.cy);
    }
    if (m_fnGetHistory) {
        r.history = m_fnGetHistory();
    }
    if (!WriteRemembered(*m_pSettings, r)) {
        LINTARA_TRACE_TEXT("settings: could not be stored\n");
    }
}

void CConsoleSession::SetHistoryHooks(std::function<std::vector<std::string>()> fnGet,
                                      std::function<void(std::vector<std::string>)> fnSet) {
    m_fnGetHistory = std::move(fnGet);
    m_fnSetHistory = std::move(fnSet);
    if (m_bInitDone && m_fnSetHistory) {
        m_fnSetHistory(m_remembered.history);
    }
}

void CConsoleSession::RememberFolder(const std::filesystem::path& path) {
    if (path.has_parent_path()) {
        m_remembered.folder = path.parent_path();
    }
}

// ---------------------------------------------------------------------------------------------
// The status line

void CConsoleSession::UpdateStatus() {
    std::string strText = m_status.Text(m_roster.Count());
    if (m_bStatusShown && strText == m_strStatusShown) {
        return;
    }
    m_frontEnd.SetControlText(IDC_STATUS_LINE, strText);
    m_strStatusShown = std::move(strText);
    m_bStatusShown = true;
}

bool CConsoleSession::UpdateData(bool bSaveAndValidate) {
    if (!bSaveAndValidate) {
        m_frontEnd.SetControlText(IDC_EDIT_PORT, std::to_string(m_nPort));
        return true;
    }
    const std::optional<std::uint32_t> nPort = ReadUnsigned(m_frontEnd.ControlText(IDC_EDIT_PORT));
    if (!nPort) {
        ShowModalBox(BoxKind::Warning, "Please enter a positive integer.");
        m_frontEnd.FocusControl(IDC_EDIT_PORT);
        return false;
    }
    m_nPort = *nPort;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Listener callbacks (worker threads)

void CConsoleSession::QueueChange(void* pOwner, CTcpCustom* pClient, bool bAdd) {
    ClientChange change{
        bAdd,   pClient, pClient->m_nSerial, ToUtf8(pClient->m_strAddress), pClient->m_nPort,
        NowMs()};
    std::lock_guard<std::mutex> lock(s_gateLock);
    CConsoleSession* pSession = LiveSessionLocked(pOwner);
    if (pSession == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lockChanges(pSession->m_mtxChanges);
        pSession->m_changes.push_back(std::move(change));
    }
    pSession->m_frontEnd.Wake();
}

void CConsoleSession::OnClientConnect(void* pOwner, CTcpCustom* pClient) {
    QueueChange(pOwner, pClient, true);
}

void CConsoleSession::OnClientDisconnect(void* pOwner, CTcpCustom* pClient) {
    QueueChange(pOwner, pClient, false);
}

void CConsoleSession::OnClientError(void*, CTcpCustom*, int) {
    // The disconnect report that always follows removes the entry.
}

void CConsoleSession::OnServerError(void*, CTcpListener*, int) {}

void CConsoleSession::OnClientReceive(void* pOwner, CTcpCustom* pClient, const char* pData,
                                      int nLength) {
    if (nLength <= 0 || pData == nullptr) {
        return;
    }
    ProbeCountReceived();
    RecvChunk chunk{pClient, pClient->m_nSerial, NowMs(), ToUtf8(pClient->m_strAddress),
                    std::string(pData, static_cast<std::size_t>(nLength))};
    CConsoleSession* pSession = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_gateLock);
        pSession = LiveSessionLocked(pOwner);
    }
    // The queue outlives this call: the session releases it and joins every receive thread
    // of its listener before it goes.
    if (pSession == nullptr) {
        return;
    }
    // The owner's thread is the one that drains: it never waits here.
    const netplat::CAutoEvent* pExit =
        std::this_thread::get_id() != pSession->m_idOwner ? pClient->m_hExitEvent.get() : nullptr;
    if (pSession->m_recvQueue.Push(std::move(chunk), pExit)) {
        std::lock_guard<std::mutex> lock(s_gateLock);
        if (LiveSessionLocked(pOwner) == pSession) {
            pSession->m_frontEnd.Wake();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

bool CConsoleSession::OnWake() {
    std::deque<ClientChange> changes;
    {
        std::lock_guard<std::mutex> lock(m_mtxChanges);
        changes.swap(m_changes);
    }
    for (const ClientChange& change : changes) {
        HandleClientChange(change);
    }
    return HandleRecvBatch();
}

bool CConsoleSession::HandleRecvBatch() {
    if (m_bInBatch) {
        return true;
    }
    m_bInBatch = true;
    const auto deadline = m_clock() + kBatchBudget;
    bool bMore = true;
    std::size_t nHandled = 0;
    while (bMore && nHandled < kBatchMaxChunks && m_clock() < deadline) {
        const std::vector<RecvChunk> batch = m_recvQueue.Take(kBatchTake);
        nHandled += batch.size();
        for (const RecvChunk& chunk : batch) {
            HandleChunk(chunk);
        }
        bMore = m_recvQueue.HasMore();
    }
    m_bInBatch = false;
    return bMore;
}

void CConsoleSession::HandleChunk(const RecvChunk& chunk) {
    std::string strError;
    if (!m_log.Append(chunk.nTimeMs, chunk.address, chunk.bytes, strError)) {
        // The menu entry shows the recording off; the box comes once this handler is done.
        m_strRecordFailure = "接收转向文件失败：" + strError + "\n" + m_strRecordPath;
        m_bRecordFailPending = true;
        m_frontEnd.RunLater([this] { ShowPendingBoxes(); });
    }
    FollowNewRows();
    m_frontEnd.RowsChanged(IDC_LIST_RECV);
    m_roster.CountReceived(chunk.nSerial, chunk.bytes.size());
    m_status.CountReceived(chunk.bytes.size());
    if (m_frontEnd.IsChecked(IDC_CHECK_AUTOREPLY)) {
        if (m_listener.SendToClient(chunk.pClient, chunk.nSerial, m_strReply.data(),
                                    static_cast<int>(m_strReply.size())) == 0) {
            ReportSendFailure();
        } else {
            m_roster.CountSent(chunk.nSerial, m_strReply.size());
            m_status.CountSent(m_strReply.size());
        }
    }
}

void CConsoleSession::FollowNewRows() {
    const ListViewState state = m_frontEnd.ViewState(IDC_LIST_RECV);
    if (LastEntryInView(state) && !state.bSelection) {
        m_frontEnd.FollowLastEntry(IDC_LIST_RECV);
    }
}

void CConsoleSession::HandleClientChange(const ClientChange& change) {
    if (change.bAdd) {
        ClientEntry entry;
        entry.pClient = change.pClient;
        entry.nSerial = change.nSerial;
        entry.address = change.address;
        entry.nPort = change.nPort;
        entry.nSinceMs = change.nTimeMs;
        m_frontEnd.ClientAdded(m_roster.Add(entry));
        m_frontEnd.EnableButton(IDC_BTN_DISCONNECT, true);
        return;
    }
    // Entries of one host look alike: the connection alone says which one went.
    const long n = m_roster.Find(change.nSerial);
    if (n >= 0) {
        const std::size_t nGone = static_cast<std::size_t>(n);
        const std::optional<std::size_t> selected = m_frontEnd.SelectedEntry(IDC_LIST_CLIENTS);
        m_roster.Remove(nGone);
        m_frontEnd.ClientRemoved(nGone, SelectionAfterRemoval(selected, nGone));
        m_sender.ClientGone(change.nSerial);
    }
}

// ---------------------------------------------------------------------------------------------
// Boxes and modal loops

void CConsoleSession::OnTimer(int nTimer) {
    m_sender.OnTimer(nTimer);
}

void CConsoleSession::BeginModal() {
    ++m_nModalOpen;
}

void CConsoleSession::EndModal() {
    --m_nModalOpen;
    ResumePendingBoxes();
}

void CConsoleSession::ShowModalBox(BoxKind kind, const std::string& strText) {
    BeginModal();
    m_frontEnd.ShowBox(kind, strText);
    EndModal();
}

void CConsoleSession::ReportSendFailure() {
    // Every chunk still queued from a client that has gone fails its reply: one box tells it.
    if (m_bSendFailPending || m_bSendFailOpen) {
        return;
    }
    m_bSendFailPending = true;
    m_frontEnd.RunLater([this] { ShowPendingBoxes(); });
}

void CConsoleSession::ResumePendingBoxes() {
    if (m_nModalOpen == 0 && (m_bSendFailPending || m_bRecordFailPending)) {
        m_frontEnd.RunLater([this] { ShowPendingBoxes(); });
    }
}

void CConsoleSession::ShowPendingBoxes() {
    // With a modal loop running, the box waits for that loop's end.
    if (m_nModalOpen > 0) {
        return;
    }
    if (m_bRecordFailPending) {
        m_bRecordFailPending = false;
        ShowModalBox(BoxKind::Warning, m_strRecordFailure);  // goes on with the next once closed
        return;
    }
    if (!m_bSendFailPending) {
        return;
    }
    m_bSendFailPending = false;
    m_bSendFailOpen = true;
    ShowModalBox(BoxKind::Warning, "发送失败");
    m_bSendFailOpen = false;
}

// ---------------------------------------------------------------------------------------------
// Buttons and the dialog's end

void CConsoleSession::OnBnClickedListen() {
    UpdateData(true);
    m_listener.m_pOwner = const_cast<void*>(m_pOwnerKey);
    m_listener.m_nPort = static_cast<int>(m_nPort);
    m_listener.m_pfnOnConnect = &CConsoleSession::OnClientConnect;
    m_listener.m_pfnOnDisconnect = &CConsoleSession::OnClientDisconnect;
    m_listener.m_pfnOnReceive = &CConsoleSession::OnClientReceive;
    m_listener.m_pfnOnClientError = &CConsoleSession::OnClientError;
    m_listener.m_pfnOnServerError = &CConsoleSession::OnServerError;
    if (m_listener.Open() > 0) {
        m_bListening = true;
        m_status.Listening(m_listener.BoundPort());
        UpdateStatus();
        m_frontEnd.EnableButton(IDC_BTN_CLOSE, true);
        m_frontEnd.EnableButton(IDC_BTN_LISTEN, false);
    } else {
        const int nError = m_listener.OpenError();
        m_status.Failed(static_cast<int>(m_nPort & 0xFFFF),
                        nError != 0 ? netplat::ErrorText(nError) : std::string());
        UpdateStatus();
        ShowModalBox(BoxKind::Warning, "监听失败");
    }
}

int CConsoleSession::CloseAllClients() {
    m_recvQueue.Release();
    const int nResult = m_listener.Close(1, std::wstring());
    m_recvQueue.Restore();
    return nResult;
}

void CConsoleSession::OnBnClickedClose() {
    m_sender.StopAll();
    if (CloseAllClients() > 0) {
        m_bListening = false;
        m_status.Stopped();
        m_roster.Clear();
        m_frontEnd.RowsCleared(IDC_LIST_CLIENTS);
        m_log.Rows().Clear();
        m_frontEnd.RowsCleared(IDC_LIST_RECV);
        netplat::ReturnFreeMemory();
        m_frontEnd.EnableButton(IDC_BTN_LISTEN, true);
        m_frontEnd.EnableButton(IDC_BTN_CLOSE, false);
        m_frontEnd.EnableButton(IDC_BTN_DISCONNECT, false);
        UpdateStatus();
    } else {
        ShowModalBox(BoxKind::Warning, "关闭TCP服务器失败");
    }
}

bool CConsoleSession::SelectedClient(std::size_t& n) {
    if (m_roster.Count() == 0) {
        ShowModalBox(BoxKind::Plain, "当前没有连接");
        return false;
    }
    m_frontEnd.SyncRows(IDC_LIST_CLIENTS);
    const std::optional<std::size_t> nSel = m_frontEnd.SelectedEntry(IDC_LIST_CLIENTS);
    if (!nSel || *nSel >= m_roster.Count()) {
        ShowModalBox(BoxKind::Plain, "请选中一个连接");
        return false;
    }
    n = *nSel;
    return true;
}

void CConsoleSession::OnBnClickedDisconnect() {
    std::size_t n = 0;
    if (!SelectedClient(n)) {
        return;
    }
    // The selected connection itself: another client of the same host has the same text.
    const ClientEntry& entry = m_roster.Entry(n);
    m_recvQueue.Release();
    const int nResult = m_listener.CloseConnection(entry.pClient, entry.nSerial);
    m_recvQueue.Restore();
    if (nResult == 1) {
        // The entry goes when the removal is handled, as a worker's report would be.
        {
            std::lock_guard<std::mutex> lock(m_mtxChanges);
            m_changes.push_back(
                {false, entry.pClient, entry.nSerial, entry.address, entry.nPort, NowMs()});
        }
        m_frontEnd.Wake();
    }
}

void CConsoleSession::OnBnClickedClear() {
    m_log.Rows().Clear();
    m_frontEnd.RowsCleared(IDC_LIST_RECV);
    // Without this the freed rows stay resident: the heap keeps what it once grew to.
    netplat::ReturnFreeMemory();
}

void CConsoleSession::OnOK() {
    if (UpdateData(true)) {
        SaveSettings();
        m_frontEnd.EndDialog(ID_DLG_OK);
    }
}

void CConsoleSession::OnCancel() {
    SaveSettings();
    m_frontEnd.EndDialog(ID_DLG_CANCEL);
}

void CConsoleSession::OnSysCommand(unsigned nId) {
    if ((nId & 0xFFF0) == IDM_ABOUTBOX) {
        ShowAbout();
    }
}

void CConsoleSession::ShowAbout() {
    ShowModalBox(BoxKind::About, std::string());
}

// ---------------------------------------------------------------------------------------------
// Commands and menus

bool CConsoleSession::RunCommand(int nId) {
    const ConsoleCommand* pCommand = FindCommand(nId);
    if (pCommand == nullptr) {
        return false;
    }
    (this->*pCommand->pfnRun)();
    return true;
}

bool CConsoleSession::HandleKey(int nKey, unsigned nMods, bool bFocusInEdit) {
    const ConsoleCommand* pCommand = FindCommandByKey(nKey, nMods);
    if (pCommand == nullptr || (pCommand->bEditKeepsKey && bFocusInEdit)) {
        return false;
    }
    (this->*pCommand->pfnRun)();
    return true;
}

std::vector<MenuEntry> CConsoleSession::ContextMenu(int nControl) const {
    std::vector<MenuEntry> menu;
    const std::string strAbout = LoadResString(IDS_ABOUTBOX);
    const auto appendAbout = [&](bool bAccessKey) {
        if (strAbout.empty()) {
            return;
        }
        std::string strLabel = strAbout;
        // The control menus leave out its access key, which 全选 and 发送给全部 use.
        if (!bAccessKey) {
            strLabel.erase(std::remove(strLabel.begin(), strLabel.end(), '&'), strLabel.end());
        }
        menu.push_back(MenuEntry{});
        menu.push_back({IDM_ABOUTBOX, strLabel, std::string(), false, false});
    };
    const int* pBegin = nullptr;
    const int* pEnd = nullptr;
    switch (nControl) {
        case IDC_LIST_RECV:
            pBegin = std::begin(s_recvMenu);
            pEnd = std::end(s_recvMenu);
            break;
        case IDC_LIST_CLIENTS:
            pBegin = std::begin(s_clientMenu);
            pEnd = std::end(s_clientMenu);
            break;
        case IDC_CHECK_AUTOREPLY:
            pBegin = std::begin(s_replyMenu);
            pEnd = std::end(s_replyMenu);
            break;
        default:
            appendAbout(true);
            return menu;
    }
    for (const int* p = pBegin; p != pEnd; ++p) {
        const ConsoleCommand* pCommand = *p != 0 ? FindCommand(*p) : nullptr;
        if (pCommand == nullptr) {
            menu.push_back(MenuEntry{});
            continue;
        }
        const bool bCheck = pCommand->pfnChecked != nullptr;
        menu.push_back({pCommand->nId, pCommand->pszLabel, AcceleratorText(*pCommand), bCheck,
                        bCheck && (this->*pCommand->pfnChecked)()});
    }
    appendAbout(false);
    return menu;
}

// ---------------------------------------------------------------------------------------------
// The receive list: views, find, copy, save, recording

void CConsoleSession::RedrawRecv() {
    m_frontEnd.RowsChanged(IDC_LIST_RECV);
}

void CConsoleSession::ToggleTime() {
    RecvView view = m_log.View();
    view.bTime = !view.bTime;
    m_log.SetView(view);
    RedrawRecv();
}

void CConsoleSession::ToggleHex() {
    RecvView view = m_log.View();
    view.bHex = !view.bHex;
    m_log.SetView(view);
    RedrawRecv();
}

void CConsoleSession::SelectAllRecv() {
    m_frontEnd.SyncRows(IDC_LIST_RECV);
    m_frontEnd.SelectAll(IDC_LIST_RECV);
}

std::string CConsoleSession::SelectedRecvText() const {
    m_frontEnd.SyncRows(IDC_LIST_RECV);
    return m_log.LinesText(m_frontEnd.SelectedEntries(IDC_LIST_RECV));
}

void CConsoleSession::CopySelected() {
    const std::string strText = SelectedRecvText();
    if (!strText.empty()) {
        m_frontEnd.SetClipboard(strText);
    }
}

bool CConsoleSession::FindNext(const std::string& strText) {
    m_frontEnd.SyncRows(IDC_LIST_RECV);
    const std::optional<std::size_t> nFound =
        m_log.FindAfter(strText, m_frontEnd.SelectedEntry(IDC_LIST_RECV));
    if (nFound) {
        m_frontEnd.SelectOnly(IDC_LIST_RECV, *nFound);
    }
    return nFound.has_value();
}

void CConsoleSession::OpenFindDialog() {
    const InputRequest request{IDD_FIND, "查找", m_strFind, false};
    BeginModal();
    m_frontEnd.AskInput(request, [this](const std::string& strText, bool) {
        if (strText.empty()) {
            return InputOutcome{};
        }
        m_strFind = strText;
        return InputOutcome{FindNext(strText) ? std::string() : "找不到“" + strText + "”", false};
    });
    EndModal();
}

void CConsoleSession::FindAgain() {
    if (m_strFind.empty()) {
        OpenFindDialog();
    } else if (!FindNext(m_strFind)) {
        ShowModalBox(BoxKind::Plain, "找不到“" + m_strFind + "”");
    }
}

bool CConsoleSession::SaveReceived(const std::filesystem::path& path) {
    std::string strError;
    if (!m_log.Save(path, strError)) {
        ShowModalBox(BoxKind::Warning, "保存失败：" + strError + "\n" + Utf8OfPath(path));
        return false;
    }
    return true;
}

void CConsoleSession::ChooseSaveFile() {
    BeginModal();
    FileRequest request;
    request.strCaption = "保存接收区";
    request.strDefaultName = "接收区.txt";
    request.bConfirmOverwrite = true;
    request.folder = m_remembered.folder;
    const std::optional<std::filesystem::path> path = m_frontEnd.ChooseFile(request);
    EndModal();
    if (path && !path->empty()) {
        RememberFolder(*path);
        SaveReceived(*path);
    }
}

bool CConsoleSession::StartRecording(const std::filesystem::path& path) {
    std::string strError;
    if (!m_log.StartRecording(path, strError)) {
        ShowModalBox(BoxKind::Warning, "接收转向文件失败：" + strError + "\n" + Utf8OfPath(path));
        return false;
    }
    m_strRecordPath = Utf8OfPath(path);
    return true;
}

void CConsoleSession::StopRecording() {
    m_log.StopRecording();
}

void CConsoleSession::ToggleRecording() {
    if (m_log.IsRecording()) {
        StopRecording();
        return;
    }
    // Appended to, so an existing file is no question of overwriting.
    BeginModal();
    FileRequest request;
    request.strCaption = "接收转向文件";
    request.strDefaultName = "接收.txt";
    request.folder = m_remembered.folder;
    const std::optional<std::filesystem::path> path = m_frontEnd.ChooseFile(request);
    EndModal();
    if (path && !path->empty()) {
        RememberFolder(*path);
        StartRecording(*path);
    }
}

// ---------------------------------------------------------------------------------------------
// The client list: send, information

bool CConsoleSession::ReadBytes(const std::string& strText, bool bHex, std::string& bytes,
                                std::string& strStatus) {
    if (bHex) {
        const HexResult hex = ParseHex(strText);
        if (hex.error == HexResult::kNotHex) {
            strStatus = FormatCount("十六进制有误：第 %zu 个字符不是十六进制数字", hex.nAt);
            return false;
        }
        if (hex.error == HexResult::kHalfByte) {
            strStatus = FormatCount("十六进制有误：第 %zu 个字符起的字节只有一位", hex.nAt);
            return false;
        }
        bytes = hex.bytes;
    } else {
        bytes = strText;
    }
    if (bytes.empty()) {
        strStatus = "内容为空";
        return false;
    }
    // A send waits until the peer has taken every byte, and the dialog waits with it.
    if (bytes.size() > kMaxSendBytes) {
        strStatus = FormatCount("内容太长：最多 %zu 字节", kMaxSendBytes);
        return false;
    }
    return true;
}

std::string CConsoleSession::SendStatus(bool bAll, std::size_t nTargets, std::size_t nFailed,
                                        std::size_t nBytes) {
    if (nTargets == 0 || (!bAll && nFailed > 0)) {
        return "发送失败";
    }
    if (nFailed > 0) {
        return FormatCount("发送失败：%zu 个连接中有 %zu 个", nTargets, nFailed);
    }
    return bAll ? FormatCount("已发送给 %zu 个连接，各 %zu 字节", nTargets, nBytes)
                : FormatCount("已发送 %zu 字节", nBytes);
}

void CConsoleSession::OpenSendDialog() {
    OpenSendDialog(false);
}

void CConsoleSession::OpenSendAllDialog() {
    OpenSendDialog(true);
}

void CConsoleSession::OpenSendDialog(bool bAll) {
    std::vector<ClientEntry> targets;
    std::string strCaption = "发送给全部";
    if (bAll) {
        if (m_roster.Count() == 0) {
            ShowModalBox(BoxKind::Plain, "当前没有连接");
            return;
        }
    } else {
        std::size_t n = 0;
        if (!SelectedClient(n)) {
            return;
        }
        targets.push_back(m_roster.Entry(n));
        strCaption = "发送到 " + m_roster.Entry(n).address;
    }
    m_sender.Begin(bAll, bAll ? ClientEntry{} : targets.front());
    const InputRequest request{IDD_SEND, strCaption, std::string(), false, &m_sender};
    BeginModal();
    m_frontEnd.AskInput(request, [this](const std::string& strText, bool bHex) {
        return m_sender.SendNow(strText, bHex);
    });
    EndModal();
}

void CConsoleSession::ShowClientInfo() {
    std::size_t n = 0;
    if (SelectedClient(n)) {
        ShowModalBox(BoxKind::Plain, m_roster.InfoText(n));
    }
}

// ---------------------------------------------------------------------------------------------
// The automatic reply

bool CConsoleSession::SetReply(const std::string& strReply) {
    if (strReply.empty()) {
        return false;
    }
    m_strReply = strReply;
    UpdateReplyTip();
    return true;
}

void CConsoleSession::UpdateReplyTip() {
    m_frontEnd.SetReplyTip(IsPlainText(m_strReply)
                               ? "回复内容：" + m_strReply
                               : "回复内容（十六进制）：" + HexBytes(m_strReply));
}

void CConsoleSession::OpenReplyDialog() {
    const bool bText = IsPlainText(m_strReply);
    const InputRequest request{IDD_REPLY, "回复内容", bText ? m_strReply : HexBytes(m_strReply),
                               !bText, &m_replyFocus};
    BeginModal();
    m_frontEnd.AskInput(request, [this](const std::string& strText, bool bHex) {
        InputOutcome outcome;
        std::string bytes;
        outcome.bDone = ReadBytes(strText, bHex, bytes, outcome.strStatus) && SetReply(bytes);
        if (!outcome.bDone && bytes.empty() && outcome.strStatus == "内容为空") {
            outcome.strStatus = "回复内容不能为空";
        }
        return outcome;
    });
    EndModal();
}
