// linkdlg.h - a TCP客户端 or UDP window on wx (dialogs 106 and 107): modeless, one session each.
// It draws what its session decides and reports what the operator does.
#pragma once

#include <wx/dialog.h>
#include <wx/event.h>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "client_session.h"
#include "dialog_layout.h"
#include "link_menu.h"
#include "link_view.h"
#include "udp_session.h"

class wxTimer;
class CTextList;

class CLinkDlg : public wxDialog, private ILinkView {
public:
    struct Links {
        CClientSession::LinkFactory newStream;
        CUdpSession::LinkFactory newDatagram;
        // The keys that open a window work in every window.
        std::function<void(LinkKind)> open;
    };
    // onClosing runs once as the window closes, with its session still there.
    CLinkDlg(LinkKind kind, const Links& links, std::function<void(CLinkDlg&)> onClosing);
    ~CLinkDlg() override;

    LinkKind Kind() const { return m_kind; }
    CLinkWindow& Session() { return *m_pSession; }
    // The session of its kind; nullptr for the other kind.
    CClientSession* Client() { return dynamic_cast<CClientSession*>(m_pSession.get()); }
    CUdpSession* Udp() { return dynamic_cast<CUdpSession*>(m_pSession.get()); }
    CTextList* RecvList() const;

    // Closes the window: its session ends, then the window goes at the next idle time.
    void CloseWindow();

private:
    // ---- ILinkView
    void Wake() override;
    void StartTimer(int nTimer, int nMs) override;
    void StopTimer(int nTimer) override;
    void RowsChanged() override;
    void SyncRows() override;
    void RowsCleared() override;
    std::optional<std::size_t> SelectedEntry() const override;
    std::vector<std::size_t> SelectedEntries() const override;
    void SelectOnly(std::size_t n) override;
    void SelectAll() override;
    ListViewState ViewState() const override;
    void FollowLastEntry() override;
    void ShowBox(BoxKind kind, const std::string& strText) override;
    std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) override;
    void AskInput(const InputRequest& request, const InputAction& action) override;
    void SetClipboard(const std::string& strText) override;
    void EnableControl(int nId, bool bEnable) override;
    bool IsChecked(int nId) const override;
    void SetChecked(int nId, bool bChecked) override;
    std::string ControlText(int nId) const override;
    void SetControlText(int nId, const std::string& strText) override;
    void FocusControl(int nId) override;

    void PopupMenuOf(int nControl, const wxPoint& pos);
    void OnWakeEvent(wxThreadEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnControl(wxCommandEvent& event);
    void OnContextCommand(wxCommandEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnSize(wxSizeEvent& event);

    LinkKind m_kind;
    std::function<void(CLinkDlg&)> m_onClosing;
    std::function<void(LinkKind)> m_open;
    bool m_bClosing = false;
    std::map<int, std::unique_ptr<wxTimer>> m_timers;
    std::vector<std::pair<wxWindow*, CtlRect>> m_layout;
    const ResizeRule* m_pResize = nullptr;
    wxSize m_sizeTemplate;
    // After the controls and the timers: it goes first.
    std::unique_ptr<CLinkWindow> m_pSession;
    // Looked up once: a flood's every idle pass flushes it.
    CTextList* m_pRecvList = nullptr;
};
