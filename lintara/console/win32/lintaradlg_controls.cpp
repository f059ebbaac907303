// lintaradlg_controls.cpp - the server dialog on the Win32 dialog manager as the session's
// controls: buttons, check boxes, texts, the focus, the reply tip, the client area and the
// controls following the template's rules as the dialog is resized.
#include "lintaradlg.h"

#include <commctrl.h>

#include <algorithm>

#include "dialog_templates.h"
#include "resource_ids.h"
#include "shared_ui.h"

void CLintaraDlg::EnableButton(int nId, bool bEnable) {
    ::EnableWindow(::GetDlgItem(m_hwnd, nId), bEnable ? TRUE : FALSE);
}

bool CLintaraDlg::HasFocus(int nId) const {
    return ::GetFocus() == ::GetDlgItem(m_hwnd, nId);
}

void CLintaraDlg::FocusNextControl() {
    ::SendMessageW(m_hwnd, WM_NEXTDLGCTL, 0, FALSE);
}

bool CLintaraDlg::IsChecked(int nId) const {
    return ::IsDlgButtonChecked(m_hwnd, nId) == BST_CHECKED;
}

std::string CLintaraDlg::ControlText(int nId) const {
    return WindowText(::GetDlgItem(m_hwnd, nId));
}

void CLintaraDlg::SetControlText(int nId, const std::string& strText) {
    ::SetDlgItemTextW(m_hwnd, nId, Wide(strText).c_str());
}

void CLintaraDlg::FocusControl(int nId) {
    const HWND hwndCtl = ::GetDlgItem(m_hwnd, nId);
    ::SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hwndCtl), TRUE);
    if (IsEdit(hwndCtl)) {
        ::SendMessageW(hwndCtl, EM_SETSEL, 0, -1);
    }
}

void CLintaraDlg::SetReplyTip(const std::string& strTip) {
    m_strTip = Wide(strTip);
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = m_hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hwnd, IDC_CHECK_AUTOREPLY));
    ti.lpszText = m_strTip.data();
    ::SendMessageW(m_hwndTip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CLintaraDlg::CreateReplyTip() {
    m_hwndTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                  m_hwnd, nullptr, AppInstance(), nullptr);
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = m_hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hwnd, IDC_CHECK_AUTOREPLY));
    ti.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(m_hwndTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void CLintaraDlg::SetChecked(int nId, bool bChecked) {
    ::CheckDlgButton(m_hwnd, nId, bChecked ? BST_CHECKED : BST_UNCHECKED);
}

DialogSize CLintaraDlg::ClientArea() const {
    RECT rc{};
    ::GetClientRect(m_hwnd, &rc);
    return {static_cast<int>(rc.right - rc.left), static_cast<int>(rc.bottom - rc.top)};
}

void CLintaraDlg::ResizeClientArea(DialogSize size) {
    if (m_pResize == nullptr) {
        return;
    }
    RECT rcWindow{}, rcClient{};
    ::GetWindowRect(m_hwnd, &rcWindow);
    ::GetClientRect(m_hwnd, &rcClient);
    const int cx = std::max<int>(size.cx, m_sizeTemplateClient.cx);
    const int cy = std::max<int>(size.cy, m_sizeTemplateClient.cy);
    ::SetWindowPos(m_hwnd, nullptr, 0, 0,
                   cx + (rcWindow.right - rcWindow.left) - (rcClient.right - rcClient.left),
                   cy + (rcWindow.bottom - rcWindow.top) - (rcClient.bottom - rcClient.top),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

DialogSize CLintaraDlg::LargestClientArea() const {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    ::GetMonitorInfoW(::MonitorFromWindow(m_hwnd, MONITOR_DEFAULTTONEAREST), &info);
    RECT rcWindow{}, rcClient{};
    ::GetWindowRect(m_hwnd, &rcWindow);
    ::GetClientRect(m_hwnd, &rcClient);
    const LONG nFrameX = (rcWindow.right - rcWindow.left) - (rcClient.right - rcClient.left);
    const LONG nFrameY = (rcWindow.bottom - rcWindow.top) - (rcClient.bottom - rcClient.top);
    return {static_cast<int>(info.rcWork.right - info.rcWork.left - nFrameX),
            static_cast<int>(info.rcWork.bottom - info.rcWork.top - nFrameY)};
}

void CLintaraDlg::CaptureLayout() {
    const DlgTemplate& tmpl = *FindDlgTemplate(IDD_LINTARA_DIALOG);
    if ((tmpl.nStyle & kDlgResizable) == 0 || tmpl.pResize == nullptr) {
        return;
    }
    RECT rc{};
    ::GetClientRect(m_hwnd, &rc);
    m_sizeTemplateClient = {rc.right - rc.left, rc.bottom - rc.top};
    ::GetWindowRect(m_hwnd, &rc);
    m_sizeTemplateWindow = {rc.right - rc.left, rc.bottom - rc.top};
    // The dialog manager made the controls in the template's order: they are the children in
    // that order, the only way to tell apart the several IDC_STATIC.
    for (HWND hwndChild = ::GetWindow(m_hwnd, GW_CHILD);
         hwndChild != nullptr && m_layout.size() < tmpl.nControls;
         hwndChild = ::GetWindow(hwndChild, GW_HWNDNEXT)) {
        ::GetWindowRect(hwndChild, &rc);
        ::MapWindowPoints(nullptr, m_hwnd, reinterpret_cast<POINT*>(&rc), 2);
        m_layout.emplace_back(hwndChild,
                              CtlRect{rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top});
    }
    if (m_layout.size() == tmpl.nControls) {
        m_pResize = tmpl.pResize;
    } else {
        m_layout.clear();
    }
}

void CLintaraDlg::LayOut(int cxClient, int cyClient) {
    if (m_pResize == nullptr) {
        return;
    }
    const int nExtraX = cxClient - m_sizeTemplateClient.cx;
    const int nExtraY = cyClient - m_sizeTemplateClient.cy;
    const bool bEndInView = LastEntryInView(ViewState(IDC_LIST_RECV));
    HDWP hdwp = ::BeginDeferWindowPos(static_cast<int>(m_layout.size()));
    for (std::size_t i = 0; i < m_layout.size() && hdwp != nullptr; ++i) {
        const CtlRect r = ResizedRect(m_layout[i].second, &m_pResize[i], nExtraX, nExtraY);
        hdwp = ::DeferWindowPos(hdwp, m_layout[i].first, nullptr, r.x, r.y, r.cx, r.cy,
                                SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (hdwp != nullptr) {
        ::EndDeferWindowPos(hdwp);
    }
    ClampRecvScroll();
    KeepRecvEndInView(bEndInView);
    // The frames and group box leave their old edges behind otherwise.
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CLintaraDlg::LimitTracking(MINMAXINFO& info) const {
    if (m_pResize != nullptr) {
        info.ptMinTrackSize = {m_sizeTemplateWindow.cx, m_sizeTemplateWindow.cy};
    }
}
