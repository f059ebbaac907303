// lintaradlg.h - the server dialog (dialog 102): the operator's commands, the five listener
// callbacks and the two messages they post to the dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/icon.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "line_file.h"
#include "recv_view.h"
#include "tcplistener.h"

class wxButton;
class wxCheckBox;
class wxDialog;
class wxMenu;
class wxTextCtrl;
class wxTimer;
class wxTimerEvent;
class CTextList;
class CTcpCustom;

constexpr int WM_USER = 0x0400;
constexpr int WM_RECV_DATA = WM_USER + 101;      // 1125: a client sent bytes
constexpr int WM_CLIENT_CHANGE = WM_USER + 102;  // 1126: a client came (0) or went (1)

// One received chunk, copied on the receive thread and released by the handler.
struct RECVDATA {
    int nLength;  // bytes received, 1 to 1024
    char* pData;  // nLength bytes and one zero byte
    wchar_t szAddress[260];
    // The connection's serial number: the pointer alone may name a later connection that
    // got the same address after the sender went away.
    std::uint64_t nSerial;
    // When the receive thread got the chunk: milliseconds since 1970 UTC.
    std::int64_t nTimeMs;
};

struct RecvDataDeleter {
    void operator()(RECVDATA* p) const;
};
using RecvDataPtr = std::unique_ptr<RECVDATA, RecvDataDeleter>;

// WM_RECV_DATA. The event owns its record, so a record whose event is never handled (the
// dialog went away first) is released with the event.
class CRecvDataEvent : public wxThreadEvent {
public:
    CRecvDataEvent(RecvDataPtr pRecv, CTcpCustom* pClient);
    CRecvDataEvent(const CRecvDataEvent& other);
    wxEvent* Clone() const override { return new CRecvDataEvent(*this); }

    RecvDataPtr TakeRecord() { return std::move(m_pRecv); }
    const RECVDATA* GetRecord() const { return m_pRecv.get(); }
    CTcpCustom* GetClient() const { return m_pClient; }

private:
    RecvDataPtr m_pRecv;
    CTcpCustom* m_pClient;
};

// WM_CLIENT_CHANGE: GetInt() is 0 (add an entry) or 1 (remove one); owns its text copy.
// The listener's reports also name the connection and when it was reported.
class CClientChangeEvent : public wxThreadEvent {
public:
    CClientChangeEvent(int nChange, const std::wstring& strAddress);
    CClientChangeEvent(int nChange, const CTcpCustom& client, std::int64_t nTimeMs);
    CClientChangeEvent(const CClientChangeEvent& other);
    wxEvent* Clone() const override { return new CClientChangeEvent(*this); }

    std::unique_ptr<wchar_t[]> TakeText() { return std::move(m_pText); }
    CTcpCustom* GetClient() const { return m_pClient; }
    std::uint64_t GetSerial() const { return m_nSerial; }  // 0: no connection named
    std::int64_t GetTimeMs() const { return m_nTimeMs; }

private:
    std::unique_ptr<wchar_t[]> m_pText;
    CTcpCustom* m_pClient = nullptr;
    std::uint64_t m_nSerial = 0;
    std::int64_t m_nTimeMs = 0;
};

// Received chunks that the dialog has not handled yet. Receive threads append to it and wait
// while it holds more than a bound, so that a flood slows its peers down through TCP instead
// of filling memory; the dialog takes a batch per pass of its event loop.
class CRecvQueue {
public:
    // Unhandled bytes beyond which a receive thread waits before it hands over its chunk.
    static constexpr std::size_t kMaxPendingBytes = 4u << 20;

    // Receive thread. Waits for room unless bMayWait is false, the client's exit event is
    // signalled (its Close is under way) or the queue has been released; then appends the
    // chunk, nothing dropped. True when the dialog must be woken (the queue was idle).
    bool Push(std::unique_ptr<CRecvDataEvent> pEvent, CTcpCustom* pClient, bool bMayWait);
    // Dialog's thread. Takes up to nMax chunks in arrival order and makes room for them.
    std::vector<std::unique_ptr<CRecvDataEvent>> Take(std::size_t nMax);
    // Dialog's thread, at the end of a pass: false when the queue is empty, and then the next
    // Push wakes the dialog again.
    bool HasMore();
    // Any thread. Lets every waiting receive thread go on now and later, until Restore.
    void Release();
    void Restore();
    std::size_t Waiting();

private:
    static std::size_t Cost(const CRecvDataEvent& event);

    std::mutex m_mtx;
    std::condition_variable m_cvRoom;
    std::deque<std::unique_ptr<CRecvDataEvent>> m_queue;
    std::size_t m_nBytes = 0;
    std::size_t m_nWaiting = 0;
    bool m_bWakePosted = false;
    bool m_bReleased = false;
};

class CLintaraDlg : public wxDialog {
    // First, so that it goes last: receive threads may hand it chunks until the listener
    // has been closed, which can be as late as the listener's own destruction.
    CRecvQueue m_recvQueue;

public:
    explicit CLintaraDlg(wxWindow* pParent = nullptr);
    ~CLintaraDlg() override;

    // Moves the port between edit 1000 and m_nPort. Reading fails on a text without a
    // number: then the operator is told, the edit gets the focus and m_nPort keeps its value.
    bool UpdateData(bool bSaveAndValidate = true);

    // The host's IPv4 addresses as shown in the address edit.
    static std::wstring GetLocalAddresses();

    // A command of the dialog's context menu (it stands in for the system menu).
    void OnSysCommand(unsigned nID, long lParam);

    // Ends the dialog as Enter does when the focus is not on a push button.
    void OnOK();
    // Ends the dialog at once (Escape, the close box).
    void OnCancel();

    // Listener callbacks; they run on worker threads and only copy and post.
    static void OnClientConnect(void* pOwner, CTcpCustom* pClient);
    static void OnClientDisconnect(void* pOwner, CTcpCustom* pClient);
    static void OnClientReceive(void* pOwner, CTcpCustom* pClient, const char* pData, int nLength);
    static void OnClientError(void* pOwner, CTcpCustom* pClient, int nError);
    static void OnServerError(void* pOwner, CTcpListener* pServer, int nError);

    // Any thread. Receive threads waiting for the dialog to make room (for the tests).
    std::size_t ReceiversWaiting() { return m_recvQueue.Waiting(); }

    // Bounds of list 1003; a row costs its chunk, its address and its time.
    static constexpr std::size_t kMaxRecvRows = 1000000;
    static constexpr std::size_t kMaxRecvBytes = 256u << 20;

    // A command of the context menus of list 1003, list 1004 and check box 1009, or of an
    // accelerator (ID_RECV_*, ID_CLIENT_*, ID_REPLY_TEXT).
    void OnCommand(int nId);

    // What the commands do once a file or a text has been chosen. A failure is told in a
    // box with the system's reason.
    bool SaveReceived(const wxString& strPath);
    bool StartRecording(const wxString& strPath);
    void StopRecording();
    bool IsRecording() const { return m_recorder.IsOpen(); }
    // Selects the next line of list 1003 after the selected one that contains the text,
    // wrapping round; false when none does.
    bool FindNext(const wxString& strText);
    // The selected lines of list 1003 as shown, each ended by a line feed.
    wxString SelectedRecvText() const;
    RecvView GetRecvView() const { return m_view; }
    // The automatic reply; an empty one is refused.
    const std::string& GetReply() const { return m_strReply; }
    bool SetReply(const std::string& strReply);
    // What 信息 shows of entry n of list 1004.
    wxString ClientInfoText(std::size_t n) const;

    wxIcon m_hIcon;
    CTcpListener m_listener;
    std::uint32_t m_nPort = 8000;
    wxButton* m_btnListen = nullptr;
    wxButton* m_btnClose = nullptr;
    wxButton* m_btnDisconnect = nullptr;
    wxTextCtrl* m_editAddress = nullptr;

private:
    void OnInitDialog();
    void EndDialog(int nResult);
    void DisableButton(wxButton* pButton);
    void PopupSysMenu(const wxPoint& pos);
    void ShowAppMessage(const wxString& strText);
    void ShowOwnMessage(const wxString& strText);
    void ShowBox(const wxString& strText, long nIcon);
    // A reply failed: "发送失败" once the running handler has returned, unless that box is
    // open or on its way already. It never opens inside another box's modal loop.
    void ReportSendFailure();
    void ShowPendingBoxes();
    void ResumePendingBoxes();
    // One pass's share of the received chunks: true when more are waiting.
    bool HandleRecvBatch();
    // Closes through the listener with the receive threads let go first: they may be
    // waiting for room that only this thread can make.
    int CloseListener(int nMode, const std::wstring& strAddress);
    wxTextCtrl* PortEdit() const;
    CTextList* ClientList() const;
    CTextList* RecvList() const;
    wxCheckBox* AutoReplyCheck() const;

    // ---- message handlers
    void OnRecvData(wxThreadEvent& event);
    void OnRecvWake(wxThreadEvent& event);
    void OnClientChange(wxThreadEvent& event);

    // ---- commands
    void OnBnClickedListen(wxCommandEvent& event);
    void OnBnClickedClose(wxCommandEvent& event);
    void OnBnClickedDisconnect(wxCommandEvent& event);
    void OnBnClickedClear(wxCommandEvent& event);
    void OnMenuCommand(wxCommandEvent& event);

    // ---- window events
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnShow(wxShowEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnProbeTimer(wxTimerEvent& event);

    bool m_bListening = false;
    std::unique_ptr<wxTimer> m_pProbeTimer;

    // The connection behind each entry of list 1004, in the list's order, and what it did.
    struct ClientEntry {
        CTcpCustom* pClient;
        std::uint64_t nSerial;  // 0: unknown
    };
    struct ClientStats {
        std::int64_t nSinceMs = 0;
        std::uint64_t nChunks = 0;
        std::uint64_t nBytesIn = 0;
        std::uint64_t nBytesOut = 0;
    };
    void RemoveClientEntry(std::size_t n);
    void ClearClientEntries();
    // The selected entry of list 1004, after the boxes Disconnect shows; false when none.
    bool SelectedClient(std::size_t& n);
    int SendBytes(const ClientEntry& entry, const std::string& bytes);
    void OpenSendDialog(bool bAll);
    void OpenReplyDialog();
    void OpenFindDialog();
    void ChooseSaveFile();
    void ChooseRecordFile();
    void CopySelected();
    void RecordLine(std::string_view record);
    void UpdateReplyTip();
    wxString FormatRecord(std::string_view record) const;
    // Runs a modal loop of the dialog's own: pending boxes wait for its end.
    int RunModal(wxDialog& dlg);
    void PopupRecvMenu(const wxPoint& pos);
    void PopupClientMenu(const wxPoint& pos);
    void PopupReplyMenu(const wxPoint& pos);
    void PopupMenuAt(wxMenu& menu, const wxPoint& pos);
    static void AppendAboutEntry(wxMenu& menu);
    void OnContextCommand(wxCommandEvent& event);
    bool HandleAccelerator(int nKey, int nMods);

    std::vector<ClientEntry> m_clients;
    std::unordered_map<std::uint64_t, ClientStats> m_stats;
    RecvView m_view;
    std::string m_strReply = "recv ok";
    wxString m_strFind;
    CLineRecorder m_recorder;
    bool m_bRecordFailPending = false;
    wxString m_strRecordFailure;

    bool m_bInBatch = false;
    // Modal boxes, the About box and the context menu open at the moment.
    int m_nModalOpen = 0;
    bool m_bSendFailPending = false;
    bool m_bSendFailOpen = false;

    wxDECLARE_EVENT_TABLE();
};
