// lintaradlg.h - the server dialog (dialog 102) on wx: the window of the console session. It
// draws what the session decides and reports what the operator does; the session's callbacks
// reach it only as queued events.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/icon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console_session.h"
#include "console_view.h"
#include "dialog_layout.h"
#include "file_settings.h"
#include "link_windows.h"
#include "resource_ids.h"

class wxButton;
class wxCheckBox;
class wxMenu;
class wxTextCtrl;
class wxTimer;
class wxTimerEvent;
class CTextList;
class CTcpCustom;

// Event numbers of the dialog's own, above the toolkit's user range.
constexpr int kUserMessageBase = 0x0400;
constexpr int WM_RECV_DATA = kUserMessageBase + 101;  // 1125: a client sent bytes

// One received chunk as a record posted to the dialog (WM_RECV_DATA); released by the handler.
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

class CLintaraDlg : public wxDialog, private IConsoleView {
public:
    explicit CLintaraDlg(wxWindow* pParent = nullptr);
    ~CLintaraDlg() override;

    CConsoleSession& Session() { return m_session; }
    // The TCP client and UDP windows opened from this dialog's menu.
    CLinkWindows& LinkWindows() { return *m_pLinkWindows; }

    // What the session does, in the toolkit's texts.
    bool UpdateData(bool bSaveAndValidate = true) {
        return m_session.Server().UpdateData(bSaveAndValidate);
    }
    static std::wstring GetLocalAddresses();
    void OnSysCommand(unsigned nID, long lParam);
    void OnOK() { m_session.OnOK(); }
    void OnCancel() { m_session.OnCancel(); }
    void OnCommand(int nId) { m_session.RunCommand(nId); }
    bool SaveReceived(const wxString& strPath);
    bool StartRecording(const wxString& strPath);
    void StopRecording() { m_session.Recv().StopRecording(); }
    bool IsRecording() const { return m_session.Recv().IsRecording(); }
    bool FindNext(const wxString& strText);
    wxString SelectedRecvText() const;
    RecvView GetRecvView() const { return m_session.Recv().View(); }
    const std::string& GetReply() const { return m_session.Reply().Reply(); }
    bool SetReply(const std::string& strReply) { return m_session.Reply().SetReply(strReply); }
    std::size_t ReceiversWaiting() { return m_session.Ingest().ReceiversWaiting(); }

    // The session's listener callbacks, for callers that name the dialog as the owner.
    static void OnClientConnect(void* pOwner, CTcpCustom* pClient) {
        CIngest::OnClientConnect(pOwner, pClient);
    }
    static void OnClientDisconnect(void* pOwner, CTcpCustom* pClient) {
        CIngest::OnClientDisconnect(pOwner, pClient);
    }
    static void OnClientReceive(void* pOwner, CTcpCustom* pClient, const char* pData, int nLength) {
        CIngest::OnClientReceive(pOwner, pClient, pData, nLength);
    }
    static void OnClientError(void* pOwner, CTcpCustom* pClient, int nError) {
        CIngest::OnClientError(pOwner, pClient, nError);
    }
    static void OnServerError(void* pOwner, CTcpListener* pServer, int nError) {
        CIngest::OnServerError(pOwner, pServer, nError);
    }

    wxIcon m_hIcon;
    wxButton* m_btnListen = nullptr;
    wxButton* m_btnClose = nullptr;
    wxButton* m_btnDisconnect = nullptr;
    wxTextCtrl* m_editAddress = nullptr;

private:
    // ---- IEventLoopHost (lintaradlg.cpp)
    void Wake() override;
    void RunLater(std::function<void()> fn) override;
    void ScheduleTimer(int nMs) override;
    void EndDialog(int nResult) override;
    // ---- IListView (lintaradlg_lists.cpp)
    void RowsChanged(int nList) override;
    void SyncRows(int nList) override;
    void RowsCleared(int nList) override;
    void ClientAdded(std::size_t n) override;
    void ClientRemoved(std::size_t n, std::optional<std::size_t> selected) override;
    std::optional<std::size_t> SelectedEntry(int nList) const override;
    std::vector<std::size_t> SelectedEntries(int nList) const override;
    void SelectOnly(int nList, std::size_t n) override;
    void SelectAll(int nList) override;
    ListViewState ViewState(int nList) const override;
    void FollowLastEntry(int nList) override;
    // ---- IDialogHost (lintaradlg_dialogs.cpp)
    void ShowBox(BoxKind kind, const std::string& strText) override;
    std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) override;
    void AskInput(const InputRequest& request, const InputAction& action) override;
    void SetClipboard(const std::string& strText) override;
    // ---- IControls (lintaradlg_controls.cpp)
    void EnableButton(int nId, bool bEnable) override;
    using wxDialog::HasFocus;  // the window's own, beside the view's
    bool HasFocus(int nId) const override;
    void FocusNextControl() override;
    bool IsChecked(int nId) const override;
    void SetChecked(int nId, bool bChecked) override;
    std::string ControlText(int nId) const override;
    void SetControlText(int nId, const std::string& strText) override;
    void FocusControl(int nId) override;
    void SetReplyTip(const std::string& strTip) override;
    DialogSize ClientArea() const override;
    void ResizeClientArea(DialogSize size) override;
    DialogSize LargestClientArea() const override;

    CTextList* List(int nList) const;
    CTextList* ClientList() const { return List(IDC_LIST_CLIENTS); }
    CTextList* RecvList() const { return List(IDC_LIST_RECV); }
    wxTextCtrl* PortEdit() const;
    wxCheckBox* AutoReplyCheck() const;
    void PopupMenuOf(int nControl, const wxPoint& pos);

    // ---- events
    void OnWakeEvent(wxThreadEvent& event);
    void OnRecvData(wxThreadEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnAutoReplyCheck(wxCommandEvent& event);
    void OnMenuCommand(wxCommandEvent& event);
    void OnContextCommand(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnShow(wxShowEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnProbeTimer(wxTimerEvent& event);
    void OnSize(wxSizeEvent& event);

    // Read before the session starts, written at the dialog's end; outlives the session.
    CFileSettings m_settings;
    // Before the session: its windows close as the dialog goes, each with its own session.
    std::unique_ptr<CLinkWindows> m_pLinkWindows;
    // After the controls, before the handlers run; before the window goes it is shut down.
    CConsoleSession m_session;
    std::unique_ptr<wxTimer> m_pProbeTimer;
    // The core's one call back: on this timer, or with bDueOnIdle at the next idle pass.
    std::unique_ptr<wxTimer> m_pCoreTimer;
    bool m_bDueOnIdle = false;
    // Every control with its rectangle at the template's size, in the template's order.
    const ResizeRule* m_pResize = nullptr;
    std::vector<std::pair<wxWindow*, CtlRect>> m_layout;
    wxSize m_sizeTemplate;

public:
    // The port value of edit 1000, the session's.
    std::uint32_t Port() const { return m_session.Server().Port(); }

private:
    wxDECLARE_EVENT_TABLE();
};
