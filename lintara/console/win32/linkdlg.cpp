// linkdlg.cpp - the TCP client and UDP windows on the Win32 dialog manager.
#include "linkdlg.h"

#include <windowsx.h>

#include <algorithm>

#include "commands.h"
#include "link_ids.h"
#include "lintaradlg.h"
#include "resource_ids.h"

namespace {

constexpr UINT WM_LINK_WAKE = WM_USER + 301;
constexpr UINT WM_LINK_FLUSH = WM_USER + 302;
constexpr UINT_PTR kMoreTimer = 1;
// The session's timers (ILinkView::StartTimer) are numbered from here on.
constexpr UINT_PTR kSessionTimerBase = 100;

int TemplateOf(LinkKind kind) {
    return kind == LinkKind::TcpClient ? IDD_TCP_CLIENT : IDD_UDP;
}

}  // namespace

CLinkDlg::CLinkDlg(LinkKind kind, Links links, std::function<void(CLinkDlg&)> onClosing)
    : m_kind(kind), m_links(std::move(links)), m_onClosing(std::move(onClosing)) {}

CLinkDlg::~CLinkDlg() {
    if (m_pSession) {
        m_pSession->Shutdown();
    }
    if (m_hwnd != nullptr) {
        ::DestroyWindow(m_hwnd);
    }
}

bool CLinkDlg::Create() {
    m_hwnd = ::CreateDialogParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(TemplateOf(m_kind)),
                                  nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
    if (m_hwnd == nullptr) {
        return false;
    }
    // With its window: the session starts its timers through it.
    ILinkView& view = *this;
    if (m_kind == LinkKind::TcpClient) {
        m_pSession = std::make_unique<CClientSession>(view, m_links.newStream);
    } else {
        m_pSession = std::make_unique<CUdpSession>(view, m_links.newDatagram);
    }
    return true;
}

void CLinkDlg::Close() {
    if (m_bClosing) {
        return;
    }
    m_bClosing = true;
    if (m_onClosing) {
        m_onClosing(*this);
    }
    if (m_pSession) {
        m_pSession->Shutdown();
    }
    if (m_hwnd != nullptr) {
        ::DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
}

bool CLinkDlg::PreTranslate(MSG& msg) {
    if (m_hwnd == nullptr || !m_pSession || (msg.hwnd != m_hwnd && !::IsChild(m_hwnd, msg.hwnd))) {
        return false;
    }
    if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
        const int nKey = CommandKey(msg.wParam);
        if (nKey != kKeyNone &&
            m_pSession->HandleKey(nKey, CommandMods(msg.message == WM_SYSKEYDOWN),
                                  IsEdit(::GetFocus()))) {
            return true;
        }
    }
    return ::IsDialogMessageW(m_hwnd, &msg) != FALSE;
}

INT_PTR CALLBACK CLinkDlg::DialogProc(HWND hwnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg == WM_INITDIALOG) {
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        auto* pThis = reinterpret_cast<CLinkDlg*>(lParam);
        pThis->m_hwnd = hwnd;
        CenterWindow(hwnd);
        return TRUE;
    }
    if (nMsg == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight =
            static_cast<UINT>(ListEntryHeight(hwnd));
        return TRUE;
    }
    auto* pThis = reinterpret_cast<CLinkDlg*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    return pThis != nullptr && pThis->m_pSession && !pThis->m_bClosing
               ? pThis->OnMessage(nMsg, wParam, lParam)
               : FALSE;
}

INT_PTR CLinkDlg::OnMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
        case WM_COMMAND: {
            const int nId = LOWORD(wParam);
            const int nCode = HIWORD(wParam);
            if (nId == IDCANCEL) {
                Close();
            } else if (lParam != 0 && nCode == BN_CLICKED) {
                m_pSession->OnControl(nId);
            } else if (lParam == 0 && nCode == 0) {
                m_pSession->RunCommand(nId);
            }
            return TRUE;
        }
        case WM_CONTEXTMENU:
            OnContextMenu(reinterpret_cast<HWND>(wParam), GET_X_LPARAM(lParam),
                          GET_Y_LPARAM(lParam));
            return TRUE;
        case WM_DRAWITEM:
            if (!DrawListEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam),
                               m_pSession->RecvRows())
                     .empty()) {
                m_recvPaint.Drew();
            }
            return TRUE;
        case WM_LINK_WAKE:
            m_bWakePosted.store(false);
            if (m_pSession->OnWake()) {
                ::SetTimer(m_hwnd, kMoreTimer, USER_TIMER_MINIMUM, nullptr);
            }
            return TRUE;
        case WM_TIMER:
            if (wParam == kMoreTimer) {
                ::KillTimer(m_hwnd, kMoreTimer);
                if (m_pSession->OnWake()) {
                    ::SetTimer(m_hwnd, kMoreTimer, USER_TIMER_MINIMUM, nullptr);
                }
            } else if (wParam >= kSessionTimerBase) {
                m_pSession->OnTimer(static_cast<int>(wParam - kSessionTimerBase));
            }
            return TRUE;
        case WM_LINK_FLUSH:
            m_bFlushPosted = false;
            Flush();
            return TRUE;
        case WM_CLOSE:
            Close();
            return TRUE;
        default:
            return FALSE;
    }
}

void CLinkDlg::OnContextMenu(HWND hwndFrom, int x, int y) {
    if (hwndFrom != List()) {
        return;
    }
    POINT pt{x, y};
    if (x == -1 && y == -1) {
        RECT rc{};
        ::GetWindowRect(hwndFrom, &rc);
        pt = POINT{rc.left + 4, rc.top + 4};
    }
    const std::vector<MenuEntry> entries = m_pSession->ContextMenu(IDC_LIST_RECV);
    const HMENU hMenu = ::CreatePopupMenu();
    for (const MenuEntry& e : entries) {
        if (e.nId == 0) {
            ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        std::wstring label = Wide(e.strLabel);
        if (!e.strAccel.empty()) {
            label += L"\t" + Wide(e.strAccel);
        }
        ::AppendMenuW(hMenu, MF_STRING | (e.bCheck && e.bChecked ? MF_CHECKED : 0u),
                      static_cast<UINT_PTR>(e.nId), label.c_str());
    }
    const int nCommand = static_cast<int>(::TrackPopupMenu(
        hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, pt.x, pt.y, 0, m_hwnd, nullptr));
    ::DestroyMenu(hMenu);
    if (nCommand != 0) {
        m_pSession->RunCommand(nCommand);
    }
}

void CLinkDlg::Flush() {
    const HWND hwndList = List();
    const CRowStore& rows = m_pSession->RecvRows();
    if (rows.DroppedCount() != m_nDroppedShown ||
        rows.Count() < static_cast<std::size_t>(::SendMessageW(hwndList, LB_GETCOUNT, 0, 0))) {
        // The oldest rows went: shown again from the top of what is kept.
        ::SendMessageW(hwndList, LB_SETCOUNT, 0, 0);
        m_nDroppedShown = rows.DroppedCount();
    }
    ::SendMessageW(hwndList, LB_SETCOUNT, rows.Count(), 0);
    if (m_bFollow) {
        m_bFollow = false;
        if (rows.Count() > 0) {
            ::SendMessageW(hwndList, LB_SETTOPINDEX, rows.Count() - 1, 0);
        }
    }
    ::InvalidateRect(hwndList, nullptr, FALSE);
    m_recvPaint.PaintIfDue(hwndList);
}

// ---------------------------------------------------------------------------------------------
// The view

void CLinkDlg::Wake() {
    if (!m_bWakePosted.exchange(true)) {
        ::PostMessageW(m_hwnd, WM_LINK_WAKE, 0, 0);
    }
}

void CLinkDlg::StartTimer(int nTimer, int nMs) {
    // Before the window exists the session's first timer waits for it.
    if (m_hwnd != nullptr) {
        ::SetTimer(m_hwnd, kSessionTimerBase + static_cast<UINT_PTR>(nTimer),
                   static_cast<UINT>(std::max(nMs, static_cast<int>(USER_TIMER_MINIMUM))), nullptr);
    }
}

void CLinkDlg::StopTimer(int nTimer) {
    if (m_hwnd != nullptr) {
        ::KillTimer(m_hwnd, kSessionTimerBase + static_cast<UINT_PTR>(nTimer));
    }
}

void CLinkDlg::RowsChanged() {
    if (!m_bFlushPosted) {
        m_bFlushPosted = true;
        ::PostMessageW(m_hwnd, WM_LINK_FLUSH, 0, 0);
    }
}

void CLinkDlg::SyncRows() {
    Flush();
}

void CLinkDlg::RowsCleared() {
    ::SendMessageW(List(), LB_SETCOUNT, 0, 0);
    m_nDroppedShown = 0;
    Flush();
}

std::optional<std::size_t> CLinkDlg::SelectedEntry() const {
    const LRESULT nCaret = ::SendMessageW(List(), LB_GETCARETINDEX, 0, 0);
    if (nCaret != LB_ERR && ::SendMessageW(List(), LB_GETSEL, nCaret, 0) > 0) {
        return static_cast<std::size_t>(nCaret);
    }
    const std::vector<std::size_t> all = SelectedEntries();
    return all.empty() ? std::nullopt : std::optional<std::size_t>(all.front());
}

std::vector<std::size_t> CLinkDlg::SelectedEntries() const {
    const auto nCount = static_cast<int>(::SendMessageW(List(), LB_GETSELCOUNT, 0, 0));
    std::vector<int> items(static_cast<std::size_t>(std::max(nCount, 0)));
    if (!items.empty()) {
        ::SendMessageW(List(), LB_GETSELITEMS, items.size(),
                       reinterpret_cast<LPARAM>(items.data()));
    }
    return std::vector<std::size_t>(items.begin(), items.end());
}

void CLinkDlg::SelectOnly(std::size_t n) {
    ::SendMessageW(List(), LB_SETSEL, FALSE, -1);
    ::SendMessageW(List(), LB_SETSEL, TRUE, static_cast<LPARAM>(n));
    ::SendMessageW(List(), LB_SETCARETINDEX, n, FALSE);
}

void CLinkDlg::SelectAll() {
    ::SendMessageW(List(), LB_SETSEL, TRUE, -1);
}

ListViewState CLinkDlg::ViewState() const {
    const HWND hwndList = List();
    const auto nItem = std::max<LRESULT>(::SendMessageW(hwndList, LB_GETITEMHEIGHT, 0, 0), 1);
    RECT rc{};
    ::GetClientRect(hwndList, &rc);
    ListViewState state;
    state.nCount =
        static_cast<std::size_t>(std::max<LRESULT>(::SendMessageW(hwndList, LB_GETCOUNT, 0, 0), 0));
    state.nTop = static_cast<std::size_t>(
        std::max<LRESULT>(::SendMessageW(hwndList, LB_GETTOPINDEX, 0, 0), 0));
    state.nWholeRows = static_cast<std::size_t>(std::max<LRESULT>((rc.bottom - rc.top) / nItem, 0));
    state.bSelection = SelectedEntry().has_value();
    return state;
}

void CLinkDlg::FollowLastEntry() {
    m_bFollow = true;
}

void CLinkDlg::ShowBox(BoxKind kind, const std::string& strText) {
    const UINT nIcon = kind == BoxKind::Warning ? MB_ICONWARNING : 0u;
    ::MessageBoxW(m_hwnd, Wide(strText).c_str(), AppTitle().c_str(), MB_OK | nIcon);
}

std::optional<std::filesystem::path> CLinkDlg::ChooseFile(const FileRequest& request) {
    return ChooseFileFor(m_hwndInput != nullptr ? m_hwndInput : m_hwnd, request);
}

void CLinkDlg::AskInput(const InputRequest& request, const InputAction& action) {
    RunInputDialog(m_hwnd, &m_hwndInput, request, action);
}

void CLinkDlg::SetClipboard(const std::string& strText) {
    SetClipboardText(m_hwnd, strText);
}

void CLinkDlg::EnableControl(int nId, bool bEnable) {
    const HWND hwndControl = ::GetDlgItem(m_hwnd, nId);
    if (!bEnable && ::GetFocus() == hwndControl) {
        ::SendMessageW(m_hwnd, WM_NEXTDLGCTL, 0, FALSE);
    }
    ::EnableWindow(hwndControl, bEnable ? TRUE : FALSE);
}

bool CLinkDlg::IsChecked(int nId) const {
    return ::IsDlgButtonChecked(m_hwnd, nId) == BST_CHECKED;
}

void CLinkDlg::SetChecked(int nId, bool bChecked) {
    ::CheckDlgButton(m_hwnd, nId, bChecked ? BST_CHECKED : BST_UNCHECKED);
}

std::string CLinkDlg::ControlText(int nId) const {
    const HWND hwndControl = ::GetDlgItem(m_hwnd, nId);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwndControl)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwndControl, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

void CLinkDlg::SetControlText(int nId, const std::string& strText) {
    ::SetDlgItemTextW(m_hwnd, nId, Wide(strText).c_str());
}

void CLinkDlg::FocusControl(int nId) {
    const HWND hwndControl = ::GetDlgItem(m_hwnd, nId);
    ::SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hwndControl), TRUE);
    if (IsEdit(hwndControl)) {
        ::SendMessageW(hwndControl, EM_SETSEL, 0, -1);
    }
}
