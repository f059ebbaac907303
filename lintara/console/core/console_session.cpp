// console_session.cpp - the coordinator: the parts wired, the front end's events routed, the
// command table and the menus, the client list's commands.
#include "console_session.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "addresses.h"
#include "dialog_templates.h"
#include "lintara/platform/host.h"
#include "list_policy.h"
#include "resource_ids.h"

// ---------------------------------------------------------------------------------------------
// Construction

CConsoleSession::CConsoleSession(IConsoleView& view, const void* pOwnerKey)
    : m_frontEnd(view),
      m_ingest(view, *this, pOwnerKey != nullptr ? pOwnerKey : this),
      m_timers(view, [this](int nTimer) { OnTimer(nTimer); }),
      m_boxes(view, view),
      m_server(view, m_ingest, m_boxes, m_status),
      m_recv(view, view, m_boxes),
      m_reply(view, view, m_boxes, m_server.Listener()),
      m_sender(m_timers, m_server.Listener(), m_roster,
               [this](const FileRequest& request) {
                   m_boxes.BeginModal();
                   std::optional<std::filesystem::path> path = m_frontEnd.ChooseFile(request);
                   m_boxes.EndModal();
                   return path;
               }),
      m_settings(view, m_server, m_reply, m_recv) {
    m_status.SetActivitySource([this] { return m_sender.ActivityText(); });
    m_sender.SetSentCounter([this](std::size_t nBytes) { m_status.CountSent(nBytes); });
    m_settings.SetHistoryHooks(
        [this] { return m_sender.History(); },
        [this](const std::vector<std::string>& history) { m_sender.SetHistory(history); });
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
    m_timers.StopTimer(kTimerStatus);
    m_timers.StopTimer(kTimerBatch);
    m_ingest.Close();
    m_server.Shutdown();
}

void CConsoleSession::Init() {
    m_server.Init();
    m_reply.Init();
    m_frontEnd.SetControlText(IDC_EDIT_ADDRESS, HostAddressText());
    m_status.SettingsNote(m_settings.Load());
    UpdateStatus();
    m_timers.StartTimer(kTimerStatus, kStatusTickMs);
}

bool CConsoleSession::OnWake() {
    const bool bMore = m_ingest.OnWake();
    if (bMore) {
        m_timers.StartTimer(kTimerBatch, 0);
    } else {
        m_timers.StopTimer(kTimerBatch);
    }
    return bMore;
}

void CConsoleSession::OnTimer(int nTimer) {
    switch (nTimer) {
        case kTimerStatus:
            UpdateStatus();
            break;
        case kTimerBatch:
            OnWake();
            break;
        default:
            m_sender.OnTimer(nTimer);
            break;
    }
}

void CConsoleSession::UpdateStatus() {
    std::string strText = m_status.Text(m_roster.Count());
    // The same text is not sent to the control twice. The flag is needed for the first call, when
    // m_strStatusShown does not yet stand for anything on the screen.
    if (m_bStatusShown && strText == m_strStatusShown) {
        return;
    }
    m_frontEnd.SetControlText(IDC_STATUS_LINE, strText);
    m_strStatusShown = std::move(strText);
    m_bStatusShown = true;
}

// ---------------------------------------------------------------------------------------------
// What came in

void CConsoleSession::OnChunk(const RecvChunk& chunk) {
    OnChunks({chunk});
    OnRowsStored();
}

void CConsoleSession::OnChunks(const std::vector<RecvChunk>& chunks) {
    for (const RecvChunk& chunk : chunks) {
        m_recv.Store(chunk);
        m_roster.CountReceived(chunk.nSerial, chunk.bytes.size());
        m_status.CountReceived(chunk.bytes.size());
        m_reply.Note(chunk);
    }
}

void CConsoleSession::OnRowsStored() {
    m_reply.Flush([this](std::uint64_t nSerial, std::size_t nChunks, std::size_t nBytes) {
        m_roster.CountSent(nSerial, nBytes);
        for (std::size_t n = 0; n < nChunks; ++n) {
            m_status.CountSent(m_reply.Reply().size());
        }
    });
    m_recv.RowsStored();
}

void CConsoleSession::OnClientChange(const ClientChange& change) {
    if (change.bAdd) {
        ClientEntry entry;
        entry.pClient = change.pClient;
        entry.nSerial = change.nSerial;
        entry.address = change.address;
        entry.nPort = change.nPort;
        entry.nSinceMs = change.nTimeMs;
        m_frontEnd.ClientAdded(m_roster.Add(entry));
        m_server.ClientCame();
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
// Buttons and the dialog's end

void CConsoleSession::OnButton(int nId) {
    switch (nId) {
        case IDC_BTN_LISTEN:
            m_server.Listen();
            UpdateStatus();
            break;
        case IDC_BTN_CLOSE:
            CloseServer();
            break;
        case IDC_BTN_DISCONNECT:
            Disconnect();
            break;
        case IDC_BTN_CLEAR:
            m_recv.Clear();
            break;
        default:
            break;
    }
}

void CConsoleSession::CloseServer() {
    m_sender.StopAll();
    if (!m_server.Close()) {
        return;
    }
    m_roster.Clear();
    m_frontEnd.RowsCleared(IDC_LIST_CLIENTS);
    m_recv.Clear();
    UpdateStatus();
}

void CConsoleSession::OnOK() {
    if (m_server.UpdateData(true)) {
        m_settings.Save();
        m_frontEnd.EndDialog(ID_DLG_OK);
    }
}

void CConsoleSession::OnCancel() {
    m_settings.Save();
    m_frontEnd.EndDialog(ID_DLG_CANCEL);
}

void CConsoleSession::OnSysCommand(unsigned nId) {
    if ((nId & 0xFFF0) == IDM_ABOUTBOX) {
        m_boxes.Show(BoxKind::About, std::string());
    }
}

// ---------------------------------------------------------------------------------------------
// The client list's commands

bool CConsoleSession::SelectedClient(std::size_t& n) {
    if (m_roster.Count() == 0) {
        m_boxes.Show(BoxKind::Plain, "当前没有连接");
        return false;
    }
    m_frontEnd.SyncRows(IDC_LIST_CLIENTS);
    const std::optional<std::size_t> nSel = m_frontEnd.SelectedEntry(IDC_LIST_CLIENTS);
    if (!nSel || *nSel >= m_roster.Count()) {
        m_boxes.Show(BoxKind::Plain, "请选中一个连接");
        return false;
    }
    n = *nSel;
    return true;
}

void CConsoleSession::Disconnect() {
    std::size_t n = 0;
    if (SelectedClient(n)) {
        m_server.Disconnect(m_roster.Entry(n));
    }
}

void CConsoleSession::OpenSendDialog(bool bAll) {
    ClientEntry target;
    std::string strCaption = "发送给全部";
    if (bAll) {
        if (m_roster.Count() == 0) {
            m_boxes.Show(BoxKind::Plain, "当前没有连接");
            return;
        }
    } else {
        std::size_t n = 0;
        if (!SelectedClient(n)) {
            return;
        }
        target = m_roster.Entry(n);
        strCaption = "发送到 " + target.address;
    }
    m_sender.Begin(bAll, target);
    const InputRequest request{IDD_SEND, strCaption, std::string(), false, &m_sender};
    m_boxes.BeginModal();
    m_frontEnd.AskInput(request, [this](const std::string& strText, bool bHex) {
        return m_sender.SendNow(strText, bHex);
    });
    m_boxes.EndModal();
}

void CConsoleSession::ShowClientInfo() {
    std::size_t n = 0;
    if (SelectedClient(n)) {
        m_boxes.Show(BoxKind::Plain, m_roster.InfoText(n));
    }
}

// ---------------------------------------------------------------------------------------------
// The command table and the menus

const CCommandTable<CConsoleSession>& CConsoleSession::Commands() {
    using S = CConsoleSession;
    static const CCommandTable<S> s_table([] {
        // The receive list's rows first, then the dialog's own.
        std::vector<CommandRow<S>> rows = RecvCommandRows<S>();
        // clang-format off
        const std::initializer_list<CommandRow<S>> own = {
        // The client list.
        {ID_CLIENT_SEND, "发送(&S)…", kKeyNone, kModNone, false, [](S& s) { s.OpenSendDialog(false); }},
        {ID_CLIENT_SEND_ALL, "发送给全部(&A)…", kKeyNone, kModNone, false,
         [](S& s) { s.OpenSendDialog(true); }},
        {ID_CLIENT_DISCONNECT, "断开(&D)", kKeyNone, kModNone, false, [](S& s) { s.Disconnect(); }},
        {ID_CLIENT_INFO, "信息(&I)", kKeyNone, kModNone, false, [](S& s) { s.ShowClientInfo(); }},
        // The check box of the automatic reply.
        {ID_REPLY_TEXT, "回复内容(&R)…", kKeyNone, kModNone, false, [](S& s) { s.m_reply.OpenDialog(); }},
        // Every menu's last entry; its label is string IDS_ABOUTBOX.
        {IDM_ABOUTBOX, nullptr, kKeyNone, kModNone, false, [](S& s) { s.OnSysCommand(IDM_ABOUTBOX); }},
        };
        // clang-format on
        rows.insert(rows.end(), own.begin(), own.end());
        return rows;
    }());
    return s_table;
}

std::vector<MenuEntry> CConsoleSession::ContextMenu(int nControl) const {
    std::vector<MenuEntry> menu;
    switch (nControl) {
        case IDC_LIST_RECV:
            menu = Commands().Menu(
                *this, {ID_RECV_COPY, ID_RECV_SELECT_ALL, 0, ID_RECV_SHOW_TIME, ID_RECV_SHOW_HEX, 0,
                        ID_RECV_FIND, ID_RECV_SAVE, ID_RECV_TO_FILE});
            break;
        case IDC_LIST_CLIENTS:
            menu = Commands().Menu(*this, {ID_CLIENT_SEND, ID_CLIENT_SEND_ALL, 0,
                                           ID_CLIENT_DISCONNECT, ID_CLIENT_INFO});
            break;
        case IDC_CHECK_AUTOREPLY:
            menu = Commands().Menu(*this, {ID_REPLY_TEXT});
            break;
        default:
            break;
    }
    std::string strAbout = LoadResString(IDS_ABOUTBOX);
    if (strAbout.empty()) {
        return menu;
    }
    // The control menus leave out its access key, which 全选 and 发送给全部 use.
    if (!menu.empty()) {
        strAbout.erase(std::remove(strAbout.begin(), strAbout.end(), '&'), strAbout.end());
    }
    menu.push_back(MenuEntry{});
    menu.push_back({IDM_ABOUTBOX, strAbout, std::string(), false, false, true});
    return menu;
}

CConsoleSession::MenuRoute CConsoleSession::RouteContextMenu(int nControl, bool bByPointer,
                                                             bool bSystemMenu) {
    switch (nControl) {
        case IDC_LIST_RECV:
        case IDC_CHECK_AUTOREPLY:
            return {nControl, false};
        case IDC_LIST_CLIENTS:
            // A right click acts on the entry under the pointer.
            return {nControl, bByPointer};
        default:
            break;
    }
    // The other controls (the edits) keep their own menus under the pointer; the dialog's
    // commands come from its context menu where it has no system menu to hold them.
    if (bSystemMenu || (bByPointer && nControl != 0)) {
        return {};
    }
    return {0, false};
}
