// lintaradlg.h - the server dialog (dialog 102) on the Win32 dialog manager: the window of the
// console session. It draws what the session decides and reports what the operator does; the
// session's workers reach it only through messages posted to the window.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console_session.h"
#include "console_view.h"
#include "dialog_layout.h"
#include "link_windows.h"
#include "list_policy.h"
#include "probe.h"
#include "registry_settings.h"
#include "resource_ids.h"
// The shared helpers, for the link windows that find them through this header.
#include "shared_ui.h"

// The dialog's private messages. A worker posts WM_RECV_DATA when it has queued a report with
// the session (a chunk, a client that came or went): one message announces whatever is queued
// until it is handled, client changes first.
constexpr UINT WM_RECV_DATA = WM_USER + 101;
constexpr UINT WM_RUN_LATER = WM_USER + 200;    // runs the functions RunLater queued
constexpr UINT WM_FLUSH_ROWS = WM_USER + 201;   // shows the rows of the lists marked changed
constexpr UINT WM_RECV_EXTENT = WM_USER + 210;  // the receive list's scroll width grew

class CLintaraDlg : private IConsoleView {
public:
    CLintaraDlg();
    ~CLintaraDlg() override;
    CLintaraDlg(const CLintaraDlg&) = delete;
    CLintaraDlg& operator=(const CLintaraDlg&) = delete;

    // Creates the dialog from resource 102 and runs it until it ends: ID_DLG_OK or
    // ID_DLG_CANCEL.
    int DoModal(HINSTANCE hInstance);

private:
    // ---- IEventLoopHost (lintaradlg.cpp)
    void Wake() override;
    void RunLater(std::function<void()> fn) override;
    void ScheduleTimer(int nMs) override;
    void EndDialog(int nResult) override;

    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT nMsg, WPARAM wParam, LPARAM lParam);
    INT_PTR OnMessage(UINT nMsg, WPARAM wParam, LPARAM lParam);
    void OnInitDialog();
    void OnCommand(int nId, int nCode);
    void OnContextMenu(HWND hwndFrom, int x, int y);
    void PopupMenuOf(int nControl, int x, int y);
    // Input is queued: a pass of chunks waits for the timer, after it.
    static bool InputWaiting();
    // The load benchmark's reports: input, the rows on a timer, the newest row drawn.
    void ProbeMessage(const MSG& msg);
    void ProbeTimer();
    void ProbeDrawnEntry(const DRAWITEMSTRUCT& item) const;
    // A key of the main loop: true when an accelerator of the command table took it.
    bool PreTranslateKey(const MSG& msg);
    // A key of the main loop that opens a link window, in any window of the program.
    bool OpenLinkWindowByKey(const MSG& msg);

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

    void DrawEntry(const DRAWITEMSTRUCT& item) const;
    // Brings the list window's entries to its row store's count, keeping the selection on
    // the rows it was on.
    void Flush(int nList);
    // The lists marked changed since the last showing (WM_FLUSH_ROWS).
    void FlushChanged();
    // A drawn receive line wider than the list's scroll width widens it.
    void GrowRecvExtent(HDC hdc, const std::wstring& text) const;
    void ApplyRecvExtent();  // WM_RECV_EXTENT
    // A receive list that showed its end shows it still after losing height (the sideways
    // scroll bar coming, the dialog made shorter): the lines after it would not be followed.
    void KeepRecvEndInView(bool bEndWasInView);
    void RestartExtentOnNewView();
    // After a resize: the receive list's sideways position within its lines.
    void ClampRecvScroll();

    // ---- IDialogHost (lintaradlg_dialogs.cpp)
    void ShowBox(BoxKind kind, const std::string& strText) override;
    std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) override;
    void AskInput(const InputRequest& request, const InputAction& action) override;
    void SetClipboard(const std::string& strText) override;

    // ---- IControls (lintaradlg_controls.cpp)
    void EnableButton(int nId, bool bEnable) override;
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

    void CreateReplyTip();
    // Resizing: the controls follow the template's rules, as on Linux.
    // Keeps the template's sizes and the controls' rectangles, before anything resizes.
    void CaptureLayout();
    void LayOut(int cxClient, int cyClient);
    void LimitTracking(MINMAXINFO& info) const;

    HWND List(int nList) const { return ::GetDlgItem(m_hwnd, nList); }
    const CRowStore& Rows(int nList) const;

    HWND m_hwnd = nullptr;
    HWND m_hwndTip = nullptr;
    // The input dialog open now, innermost: what a file chooser opened from it belongs to.
    HWND m_hwndInput = nullptr;
    HICON m_hIcon = nullptr;
    HICON m_hSmallIcon = nullptr;
    bool m_bEnded = false;
    int m_nResult = ID_DLG_CANCEL;
    std::atomic<bool> m_bWakePosted{false};
    bool m_bFlushPosted = false;
    bool m_bRecvDirty = false;
    bool m_bClientsDirty = false;
    CDropTracker m_recvDrops;
    bool m_bFollowRecv = false;  // at the next showing, the receive list's last entry in view
    mutable CFramePaint m_recvPaint;
    CRegistrySettings m_settings;
    // The TCP client and UDP windows opened from the system menu; they close with the dialog.
    std::unique_ptr<CLinkWindows> m_pLinkWindows;
    std::deque<std::function<void()>> m_later;
    std::wstring m_strTip;
    SIZE m_sizeTemplateClient{};  // the template's client area, the smallest
    SIZE m_sizeTemplateWindow{};  // and the window around it
    const ResizeRule* m_pResize = nullptr;
    std::vector<std::pair<HWND, CtlRect>> m_layout;  // the controls at the template's size
    mutable int m_nRecvExtent = 0;
    RecvView m_recvViewMeasured;  // the view the receive list's scroll width was measured in
    mutable bool m_bExtentPosted = false;
    mutable CDrawnProbe m_drawnProbe;

    // After the window's members: it is shut down before the window goes.
    CConsoleSession m_session;
};
