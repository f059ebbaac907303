// console_session.h - the server dialog without its window: the listener and its callbacks,
// the gate that keeps workers from reporting to a session that is going, the receive queue
// and its batches, the client roster, the receive log, the automatic reply, the boxes that
// wait for a modal loop to end, and the commands. It calls its front end through IConsoleView
// and includes no toolkit.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client_roster.h"
#include "commands.h"
#include "console_view.h"
#include "field_focus.h"
#include "recv_log.h"
#include "recv_queue.h"
#include "remembered.h"
#include "sender.h"
#include "settings.h"
#include "status_line.h"
#include "tcplistener.h"

// A client came (bAdd) or went, as a worker or Disconnect reported it.
struct ClientChange {
    bool bAdd = false;
    CTcpCustom* pClient = nullptr;  // an identity only
    std::uint64_t nSerial = 0;
    std::string address;  // UTF-8
    int nPort = 0;
    std::int64_t nTimeMs = 0;
};

class CConsoleSession {
    // First, so that it goes last: receive threads may hand it chunks until the listener
    // has been closed, which can be as late as the listener's own destruction.
    CRecvQueue m_recvQueue;

public:
    // The view must outlive the session. pOwnerKey is what the listener hands the callbacks
    // as their owner; the session itself unless given.
    explicit CConsoleSession(IConsoleView& view, const void* pOwnerKey = nullptr);
    ~CConsoleSession();
    CConsoleSession(const CConsoleSession&) = delete;
    CConsoleSession& operator=(const CConsoleSession&) = delete;

    // Where Init reads what was remembered and SaveSettings writes it; before Init. Without
    // (nullptr, the default) nothing is remembered. The settings must outlive the session.
    void UseSettings(ISettings* pSettings) { m_pSettings = pSettings; }
    // Fills the controls as the dialog starts: the port, the host's addresses, the reply tip,
    // Close and Disconnect disabled, the status line; then what the settings remembered.
    void Init();
    // Writes what is remembered (the dialog ends with it).
    void SaveSettings();
    // The sender's history: fnSet gets the remembered entries at Init (or now, when Init
    // has run), fnGet gives them back at SaveSettings. Without, they are kept as read.
    void SetHistoryHooks(std::function<std::vector<std::string>()> fnGet,
                         std::function<void(std::vector<std::string>)> fnSet);
    // What the status line shows of the sender's activity (empty when idle).
    void SetActivitySource(std::function<std::string()> fnActivity) {
        m_status.SetActivitySource(std::move(fnActivity));
    }
    // The front end calls this every kStatusTickMs while the dialog runs: the status line is
    // redrawn when its text has changed.
    static constexpr int kStatusTickMs = 250;
    void OnStatusTick() { UpdateStatus(); }
    std::string StatusText() const { return m_status.Text(m_roster.Count()); }
    // Closes the gate, lets the receive threads go and closes a running server; no worker
    // reports afterwards. The front end calls it before it is destroyed; idempotent.
    void Shutdown();

    // Bytes a send may hold at most: a send waits until the peer has taken every byte.
    static constexpr std::size_t kMaxSendBytes = 16384;

    // ---- the listener callbacks: worker threads, they only copy and queue
    static void OnClientConnect(void* pOwner, CTcpCustom* pClient);
    static void OnClientDisconnect(void* pOwner, CTcpCustom* pClient);
    static void OnClientReceive(void* pOwner, CTcpCustom* pClient, const char* pData, int nLength);
    static void OnClientError(void* pOwner, CTcpCustom* pClient, int nError);
    static void OnServerError(void* pOwner, CTcpListener* pServer, int nError);

    // ---- what the front end reports (owner's thread)
    // After Wake: the client changes, then one batch of chunks. True when chunks are still
    // waiting: call again once input and painting have had their turn.
    bool OnWake();
    // One chunk, as if it had come through the queue.
    void HandleChunk(const RecvChunk& chunk);
    void HandleClientChange(const ClientChange& change);
    // Buttons 1001, 1002, 1010, 1012.
    void OnBnClickedListen();
    void OnBnClickedClose();
    void OnBnClickedDisconnect();
    void OnBnClickedClear();
    // Enter (when no push button has the focus): the port is read, then the dialog ends.
    void OnOK();
    // Escape, the close box.
    void OnCancel();
    // A command of the system menu (the dialog's context menu stands in for it).
    void OnSysCommand(unsigned nId);
    // Menus, accelerators: every command of the table. False when nId is none.
    bool RunCommand(int nId);
    // An accelerator; false when the key is none (the front end passes it on).
    bool HandleKey(int nKey, unsigned nMods, bool bFocusInEdit);
    // The context menu of a control (0: the dialog's own, standing in for the system menu).
    std::vector<MenuEntry> ContextMenu(int nControl) const;
    // Timer nTimer that the session started through the view has fired (ConsoleTimer).
    void OnTimer(int nTimer);
    // A modal loop of the front end's own (a context menu) begins and ends: boxes that are
    // due wait for its end.
    void BeginModal();
    void EndModal();

    // ---- state and what the commands do once a file or a text has been chosen
    // Moves the port between edit 1000 and m_nPort. Reading fails on a text without a
    // number: then the operator is told, the edit gets the focus and m_nPort keeps its value.
    bool UpdateData(bool bSaveAndValidate = true);
    bool SaveReceived(const std::filesystem::path& path);
    bool StartRecording(const std::filesystem::path& path);
    void StopRecording();
    bool IsRecording() const { return m_log.IsRecording(); }
    bool IsTimeShown() const { return m_log.View().bTime; }
    bool IsHexShown() const { return m_log.View().bHex; }
    RecvView GetRecvView() const { return m_log.View(); }
    // Selects the next line of the receive list after the selected one that contains the
    // text, wrapping round; false when none does.
    bool FindNext(const std::string& strText);
    // The selected lines of the receive list as shown, each ended by a line feed.
    std::string SelectedRecvText() const;
    const std::string& GetReply() const { return m_strReply; }
    // The automatic reply; an empty one is refused.
    bool SetReply(const std::string& strReply);
    std::size_t ReceiversWaiting() { return m_recvQueue.Waiting(); }
    // The clock that measures a pass's budget; the steady clock unless set (tests).
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // The field's bytes: its text (UTF-8), or the hex pairs it spells. False with the status
    // text when there are none, too many or the hex does not parse.
    static bool ReadBytes(const std::string& strText, bool bHex, std::string& bytes,
                          std::string& strStatus);
    // What the send dialog's status line says after sending to nTargets connections, of which
    // nFailed failed.
    static std::string SendStatus(bool bAll, std::size_t nTargets, std::size_t nFailed,
                                  std::size_t nBytes);

    CRowStore& RecvRows() { return m_log.Rows(); }
    const CRowStore& RecvRows() const { return m_log.Rows(); }
    const CClientRoster& Roster() const { return m_roster; }
    // The send dialog's part: its activity text, the history to remember.
    CSender& Sender() { return m_sender; }
    const CSender& Sender() const { return m_sender; }
    CRecvQueue& Queue() { return m_recvQueue; }
    CTcpListener& Listener() { return m_listener; }

    std::uint32_t m_nPort = 8000;

    // ---- the commands of the table
    void CopySelected();
    void SelectAllRecv();
    void ToggleTime();
    void ToggleHex();
    void OpenFindDialog();
    void FindAgain();
    void ChooseSaveFile();
    void ToggleRecording();
    void OpenSendDialog();
    void OpenSendAllDialog();
    void ShowClientInfo();
    void OpenReplyDialog();
    void ShowAbout();

private:
    // The worker's session behind an owner key, while the gate is open; gate lock held.
    static CConsoleSession* LiveSessionLocked(const void* pOwner);
    static void QueueChange(void* pOwner, CTcpCustom* pClient, bool bAdd);
    // One pass's share of the received chunks: true when more are waiting.
    bool HandleRecvBatch();
    // A chunk's row, counts and reply; the list is told of its rows by the caller.
    void StoreChunk(const RecvChunk& chunk, bool bAutoReply);
    // The automatic reply to nChunks chunks of one client, in one send; counted per chunk.
    void SendReplies(CTcpCustom* pClient, std::uint64_t nSerial, std::size_t nChunks);
    // Closes through the listener with the receive threads let go first: they may be
    // waiting for room that only this thread can make.
    int CloseAllClients();
    // The selected client entry, after the boxes Disconnect shows; false when none.
    bool SelectedClient(std::size_t& n);
    void OpenSendDialog(bool bAll);
    void UpdateReplyTip();
    void ShowModalBox(BoxKind kind, const std::string& strText);
    // A reply failed: "发送失败" once the running handler has returned, unless that box is
    // open or on its way already. It never opens inside another modal loop.
    void ReportSendFailure();
    void ShowPendingBoxes();
    void ResumePendingBoxes();
    void RedrawRecv();
    // New rows of the receive list: it follows them while its end is in view and nothing is
    // selected; an operator who scrolled up or selected a line keeps the view.
    void FollowNewRows();
    void UpdateStatus();
    void ApplyRemembered();
    // Where a chooser starts, and the folder of what was chosen.
    void RememberFolder(const std::filesystem::path& path);

    IConsoleView& m_frontEnd;
    const void* m_pOwnerKey;
    std::thread::id m_idOwner;
    CTcpListener m_listener;
    bool m_bListening = false;
    bool m_bShutDown = false;

    std::mutex m_mtxChanges;
    std::deque<ClientChange> m_changes;  // guarded by m_mtxChanges

    CClientRoster m_roster;
    CSender m_sender;
    CFieldFocus m_replyFocus;  // the reply dialog's
    CRecvLog m_log;
    std::string m_strReply = "recv ok";
    std::string m_strReplies;  // the replies of one send, its storage kept
    std::string m_strFind;
    std::string m_strRecordPath;  // UTF-8, for the box that tells a failed recording
    std::string m_strRecordFailure;
    bool m_bRecordFailPending = false;

    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    bool m_bInBatch = false;
    // Modal loops open at the moment: boxes, the About box, dialogs, context menus.
    int m_nModalOpen = 0;
    bool m_bSendFailPending = false;
    bool m_bSendFailOpen = false;

    CStatusLine m_status;
    std::string m_strStatusShown;
    bool m_bStatusShown = false;
    ISettings* m_pSettings = nullptr;
    Remembered m_remembered;
    bool m_bInitDone = false;
    std::function<std::vector<std::string>()> m_fnGetHistory;
    std::function<void(std::vector<std::string>)> m_fnSetHistory;
};
