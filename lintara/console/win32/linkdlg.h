// linkdlg.h - a TCP客户端 or UDP window on the Win32 dialog manager (dialogs 106 and 107):
// modeless, beside the server dialog, one session each. Its link's threads reach it only
// through messages posted to the window.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client_session.h"
#include "link_menu.h"
#include "link_view.h"
#include "resource_ids.h"
#include "shared_ui.h"
#include "udp_session.h"

class CLinkDlg : private ILinkView {
public:
    struct Links {
        CClientSession::LinkFactory newStream;
        CUdpSession::LinkFactory newDatagram;
    };
    // onClosing runs once as the window closes, with its session still there.
    CLinkDlg(LinkKind kind, Links links, std::function<void(CLinkDlg&)> onClosing);
    ~CLinkDlg() override;
    CLinkDlg(const CLinkDlg&) = delete;
    CLinkDlg& operator=(const CLinkDlg&) = delete;

    // Creates the window, then its session; false when the template would not make one.
    bool Create();
    HWND Hwnd() const { return m_hwnd; }
    LinkKind Kind() const { return m_kind; }
    CLinkWindow& Session() { return *m_pSession; }
    CClientSession* Client() { return dynamic_cast<CClientSession*>(m_pSession.get()); }
    CUdpSession* Udp() { return dynamic_cast<CUdpSession*>(m_pSession.get()); }
    // The main loop's share of a message for this window: dialog navigation and the
    // receive list's keys. True when it was taken.
    bool PreTranslate(MSG& msg);
    // Ends the session and destroys the window; the object may be deleted afterwards.
    void Close();

private:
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

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    void OnContextMenu(HWND hwndFrom, int x, int y);
    void Flush();
    HWND List() const { return ::GetDlgItem(m_hwnd, IDC_LIST_RECV); }

    LinkKind m_kind;
    Links m_links;
    std::function<void(CLinkDlg&)> m_onClosing;
    HWND m_hwnd = nullptr;
    HWND m_hwndInput = nullptr;  // the input dialog open now, innermost
    bool m_bClosing = false;
    std::atomic<bool> m_bWakePosted{false};
    bool m_bFlushPosted = false;
    bool m_bFollow = false;
    std::uint64_t m_nDroppedShown = 0;
    CFramePaint m_recvPaint;
    std::unique_ptr<CLinkWindow> m_pSession;
};
