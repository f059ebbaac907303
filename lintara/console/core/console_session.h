// console_session.h - the server dialog without its window: a coordinator of parts that each
// have one job (ingest, server control, the receive list's commands, the automatic reply, the
// box queue, the settings binding, the sender, the roster, the status line). It wires them,
// routes the front end's events and commands to them and calls its front end through the
// roles of IConsoleView; it includes no toolkit. The parts know nothing of it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "auto_reply.h"
#include "box_queue.h"
#include "client_roster.h"
#include "commands.h"
#include "console_view.h"
#include "ingest.h"
#include "recv_commands.h"
#include "sender.h"
#include "server_control.h"
#include "settings_binding.h"
#include "status_line.h"
#include "timer_service.h"

class CConsoleSession final : public IIngestSink {
public:
    // The view must outlive the session. pOwnerKey is what the listener hands the callbacks
    // as their owner; the session itself unless given.
    explicit CConsoleSession(IConsoleView& view, const void* pOwnerKey = nullptr);
    ~CConsoleSession() override;
    CConsoleSession(const CConsoleSession&) = delete;
    CConsoleSession& operator=(const CConsoleSession&) = delete;

    // Fills the controls as the dialog starts: the port, the host's addresses, the reply tip,
    // Close and Disconnect disabled, the status line; then what the settings remembered
    // (Settings().Use before this).
    void Init();
    // Closes the gate, lets the receive threads go and closes a running server; no worker
    // reports afterwards. The front end calls it before it is destroyed; idempotent.
    void Shutdown();

    // ---- what the front end reports (owner's thread)
    // After Wake: what the workers queued. True when chunks are still waiting: they follow
    // on a timer once input and painting have had their turn.
    bool OnWake();
    // The call back IEventLoopHost::ScheduleTimer asked for.
    void OnTimerDue() { m_timers.OnDue(); }
    // Every kStatusTickMs the status line is redrawn when its text has changed.
    static constexpr int kStatusTickMs = 250;
    void OnStatusTick() { UpdateStatus(); }
    // Fires timer nTimer (ConsoleTimer) now, as the timer service does when it is due.
    void OnTimer(int nTimer);
    // A push button of dialog 102 was clicked (1001, 1002, 1010, 1012).
    void OnButton(int nId);
    // The operator clicked the automatic reply's check box, which now shows bChecked.
    void OnAutoReplyClicked(bool bChecked) { m_reply.SetOn(bChecked); }
    // Enter (when no push button has the focus): the port is read, then the dialog ends.
    void OnOK();
    // Escape, the close box.
    void OnCancel();
    // A command of the system menu (the dialog's context menu stands in for it).
    void OnSysCommand(unsigned nId);
    // Menus, accelerators: every command of the table. False when nId is none.
    bool RunCommand(int nId) { return Commands().Run(*this, nId); }
    // An accelerator; false when the key is none (the front end passes it on).
    bool HandleKey(int nKey, unsigned nMods, bool bFocusInEdit) {
        return Commands().RunKey(*this, nKey, nMods, bFocusInEdit);
    }
    // The context menu of a control (0: the dialog's own, standing in for the system menu).
    std::vector<MenuEntry> ContextMenu(int nControl) const;
    // Where the operator asked for a context menu: on nControl (0: the dialog itself), by the
    // pointer or by the keyboard; bSystemMenu when the dialog's system menu holds its own
    // commands. The menu to show (ContextMenu's number; none: the control keeps its own
    // menu, or there is none), and whether the entry under the pointer is selected first.
    struct MenuRoute {
        std::optional<int> menu;
        bool bSelectUnderPointer = false;
    };
    static MenuRoute RouteContextMenu(int nControl, bool bByPointer, bool bSystemMenu);
    // A modal loop of the front end's own (a context menu) begins and ends: boxes that are
    // due wait for its end.
    void BeginModal() { m_boxes.BeginModal(); }
    void EndModal() { m_boxes.EndModal(); }

    // ---- IIngestSink: what the ingest hands over on the owner's thread
    void OnClientChange(const ClientChange& change) override;
    void OnChunks(const std::vector<RecvChunk>& chunks) override;
    void OnRowsStored() override;
    // One chunk, as if a pass had taken it alone.
    void OnChunk(const RecvChunk& chunk);

    std::string StatusText() const { return m_status.Text(m_roster.Count()); }
    static const CCommandTable<CConsoleSession>& Commands();

    // ---- the parts
    CIngest& Ingest() { return m_ingest; }
    CTimerService& Timers() { return m_timers; }
    const CTimerService& Timers() const { return m_timers; }
    CServerControl& Server() { return m_server; }
    const CServerControl& Server() const { return m_server; }
    CRecvCommands& Recv() { return m_recv; }
    const CRecvCommands& Recv() const { return m_recv; }
    CAutoReply& Reply() { return m_reply; }
    const CAutoReply& Reply() const { return m_reply; }
    CSender& Sender() { return m_sender; }
    const CSender& Sender() const { return m_sender; }
    const CClientRoster& Roster() const { return m_roster; }
    CSettingsBinding& Settings() { return m_settings; }
    CStatusLine& Status() { return m_status; }

private:
    // The selected client entry, after the boxes a client command shows; false when none.
    bool SelectedClient(std::size_t& n);
    void OpenSendDialog(bool bAll);
    void ShowClientInfo();
    void Disconnect();
    void CloseServer();
    void UpdateStatus();

    IConsoleView& m_frontEnd;
    // First, so that it goes last: receive threads may hand its queue chunks until the
    // listener has been closed, which can be as late as the listener's own destruction.
    CIngest m_ingest;
    CTimerService m_timers;
    CBoxQueue m_boxes;
    CStatusLine m_status;
    CServerControl m_server;
    CClientRoster m_roster;
    CRecvCommands m_recv;
    CAutoReply m_reply;
    CSender m_sender;
    CSettingsBinding m_settings;
    bool m_bShutDown = false;
    std::string m_strStatusShown;
    bool m_bStatusShown = false;
};
