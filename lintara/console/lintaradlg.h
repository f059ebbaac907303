// lintaradlg.h - the server dialog (dialog 102): the operator's commands, the five listener
// callbacks and the two messages they post to the dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/icon.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tcplistener.h"

class wxButton;
class wxCheckBox;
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
class CClientChangeEvent : public wxThreadEvent {
public:
    CClientChangeEvent(int nChange, const std::wstring& strAddress);
    CClientChangeEvent(const CClientChangeEvent& other);
    wxEvent* Clone() const override { return new CClientChangeEvent(*this); }

    std::unique_ptr<wchar_t[]> TakeText() { return std::move(m_pText); }

private:
    std::unique_ptr<wchar_t[]> m_pText;
};

class CLintaraDlg : public wxDialog {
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
    wxTextCtrl* PortEdit() const;
    CTextList* ClientList() const;
    CTextList* RecvList() const;
    wxCheckBox* AutoReplyCheck() const;

    // ---- message handlers
    void OnRecvData(wxThreadEvent& event);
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

    wxDECLARE_EVENT_TABLE();
};
