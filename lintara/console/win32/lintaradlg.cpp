// lintaradlg.cpp - the server dialog on the Win32 dialog manager as the session's event loop:
// its creation, the message loop and keys, the window's messages and menus, the timers, waking
// and deferred work, the load benchmark's hook and the dialog's end.
#include "lintaradlg.h"

#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "commands.h"
#include "link_ids.h"
#include "link_menu.h"
#include "net_links.h"
#include "probe.h"
#include "resource_ids.h"
#include "shared_ui.h"

namespace {

constexpr UINT_PTR kCoreTimer = 1;   // the core's one call back (ScheduleTimer)
constexpr UINT_PTR kMoreTimer = 2;   // a pass of chunks once queued input has had its turn
constexpr UINT_PTR kProbeTimer = 3;  // the load benchmark's reports, when asked for

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and the message loop

CLintaraDlg::CLintaraDlg()
    : m_pLinkWindows(std::make_unique<CLinkWindows>(
          &m_settings, CLinkDlg::Links{[] { return std::make_unique<CNetStreamLink>(); },
                                       [] { return std::make_unique<CNetDatagramLink>(); }})),
      m_session(*this, this) {}

CLintaraDlg::~CLintaraDlg() {
    m_pLinkWindows->CloseAll(false);
    m_session.Shutdown();
    if (m_hwnd != nullptr) {
        ::DestroyWindow(m_hwnd);
    }
}

int CLintaraDlg::DoModal(HINSTANCE hInstance) {
    m_hwnd = ::CreateDialogParamW(hInstance, MAKEINTRESOURCEW(IDD_LINTARA_DIALOG), nullptr,
                                  DialogProc, reinterpret_cast<LPARAM>(this));
    if (m_hwnd == nullptr) {
        return ID_DLG_CANCEL;
    }
    ::ShowWindow(m_hwnd, SW_SHOW);
    MSG msg;
    while (!m_bEnded && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
        ProbeMessage(msg);
        if (PreTranslateKey(msg) || OpenLinkWindowByKey(msg) || m_pLinkWindows->PreTranslate(msg) ||
            ::IsDialogMessageW(m_hwnd, &msg)) {
            m_pLinkWindows->Reap();
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
        m_pLinkWindows->Reap();
    }
    // No worker reports to the window once this has returned.
    m_session.Shutdown();
    ::DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    return m_nResult;
}

// Returns true when the session took the key, which makes the loop drop the message. Only key
// presses for this dialog or its children are considered.
bool CLintaraDlg::PreTranslateKey(const MSG& msg) {
    if ((msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) ||
        (msg.hwnd != m_hwnd && !::IsChild(m_hwnd, msg.hwnd))) {
        return false;
    }
    const int nKey = CommandKey(msg.wParam);
    if (nKey == kKeyNone) {
        return false;
    }
    // Letters typed without Ctrl or Alt come through here as well, with kModNone or kModShift.
    // HandleKey must return false for those it does not use, or they are lost to the edits.
    return m_session.HandleKey(nKey, CommandMods(msg.message == WM_SYSKEYDOWN),
                               IsEdit(::GetFocus()));
}

bool CLintaraDlg::OpenLinkWindowByKey(const MSG& msg) {
    LinkKind kind{};
    if (msg.message != WM_KEYDOWN ||
        !LinkWindowOfKey(CommandKey(msg.wParam), CommandMods(false), kind)) {
        return false;
    }
    m_pLinkWindows->Open(kind);
    return true;
}

INT_PTR CALLBACK CLintaraDlg::DialogProc(HWND hwnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg == WM_INITDIALOG) {
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        auto* pThis = reinterpret_cast<CLintaraDlg*>(lParam);
        pThis->m_hwnd = hwnd;
        pThis->OnInitDialog();
        return TRUE;  // the focus goes to the first control, the port edit
    }
    if (nMsg == WM_MEASUREITEM) {
        // Comes before WM_INITDIALOG, while the lists are created.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight =
            static_cast<UINT>(ListEntryHeight(hwnd));
        return TRUE;
    }
    auto* pThis = reinterpret_cast<CLintaraDlg*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    return pThis != nullptr ? pThis->OnMessage(nMsg, wParam, lParam) : FALSE;
}

INT_PTR CLintaraDlg::OnMessage(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
        case WM_COMMAND:
            OnCommand(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        case WM_SYSCOMMAND: {
            if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
                m_session.OnSysCommand(static_cast<unsigned>(wParam));
                return TRUE;
            }
            LinkKind kind{};
            if (LinkWindowOfCommand(static_cast<int>(wParam & 0xFFF0), kind)) {
                m_pLinkWindows->Open(kind);
                return TRUE;
            }
            return FALSE;
        }
        case WM_CONTEXTMENU:
            OnContextMenu(reinterpret_cast<HWND>(wParam), GET_X_LPARAM(lParam),
                          GET_Y_LPARAM(lParam));
            return TRUE;
        case WM_DRAWITEM:
            DrawEntry(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
            return TRUE;
        case WM_RECV_DATA:
            m_bWakePosted.store(false);
            // Queued input goes first; asking also has wine read its X events, which a thread
            // whose queue never empties under a flood would otherwise get late.
            if (InputWaiting()) {
                ::SetTimer(m_hwnd, kMoreTimer, USER_TIMER_MINIMUM, nullptr);
            } else {
                m_session.OnWake();
            }
            return TRUE;
        case WM_TIMER:
            if (wParam == kCoreTimer || wParam == kMoreTimer) {
                ::KillTimer(m_hwnd, wParam);
                if (InputWaiting()) {
                    ::SetTimer(m_hwnd, wParam, USER_TIMER_MINIMUM, nullptr);
                } else if (wParam == kCoreTimer) {
                    m_session.OnTimerDue();
                } else {
                    m_session.OnWake();
                }
            } else if (wParam == kProbeTimer) {
                ProbeTimer();
            }
            return TRUE;
        case WM_RUN_LATER:
            while (!m_later.empty()) {
                std::function<void()> fn = std::move(m_later.front());
                m_later.pop_front();
                fn();
            }
            return TRUE;
        case WM_FLUSH_ROWS:
            FlushChanged();
            return TRUE;
        case WM_CLOSE:
            m_session.OnCancel();
            return TRUE;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) {
                LayOut(LOWORD(lParam), HIWORD(lParam));
            }
            return TRUE;
        case WM_GETMINMAXINFO:
            LimitTracking(*reinterpret_cast<MINMAXINFO*>(lParam));
            return TRUE;
        case WM_RECV_EXTENT:
            ApplyRecvExtent();
            return TRUE;
        default:
            return FALSE;
    }
}

void CLintaraDlg::OnInitDialog() {
    // The entries that open the TCP client and UDP windows, before About, which stays last.
    if (const HMENU hMenu = ::GetSystemMenu(m_hwnd, FALSE); hMenu != nullptr) {
        for (const MenuEntry& e :
             WithLinkWindowEntries({MenuEntry{IDM_ABOUTBOX, "", "", false, false}})) {
            if (e.nId == IDM_ABOUTBOX) {
                continue;
            }
            const std::wstring label = Wide(e.strLabel) + L"\t" + Wide(e.strAccel);
            ::AppendMenuW(hMenu, e.nId == 0 ? MF_SEPARATOR : MF_STRING,
                          static_cast<UINT_PTR>(e.nId), e.nId == 0 ? nullptr : label.c_str());
        }
    }
    // The system menu gets the About entry after a separator, unless string 101 is empty.
    wchar_t szAbout[64] = {};
    if (const HMENU hMenu = ::GetSystemMenu(m_hwnd, FALSE);
        hMenu != nullptr && ::LoadStringW(AppInstance(), IDS_ABOUTBOX, szAbout, 64) > 0) {
        ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(hMenu, MF_STRING, IDM_ABOUTBOX, szAbout);
    }
    m_hIcon = static_cast<HICON>(::LoadImageW(AppInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                              IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                              ::GetSystemMetrics(SM_CYICON), 0));
    m_hSmallIcon = static_cast<HICON>(::LoadImageW(AppInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                   IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), 0));
    ::SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

    CreateReplyTip();
    CaptureLayout();
    m_session.Settings().Use(&m_settings);
    m_session.Init();
    if (ProbeEnabled()) {
        ::SetTimer(m_hwnd, kProbeTimer, 100, nullptr);
    }
    CenterWindow(m_hwnd);
    Flush(IDC_LIST_RECV);
    Flush(IDC_LIST_CLIENTS);
    RunLater([this] { m_pLinkWindows->ReopenRemembered(); });
}

void CLintaraDlg::OnCommand(int nId, int nCode) {
    switch (nId) {
        case IDC_BTN_LISTEN:
        case IDC_BTN_CLOSE:
        case IDC_BTN_DISCONNECT:
        case IDC_BTN_CLEAR:
            if (nCode != BN_CLICKED) {
                return;
            }
            m_session.OnButton(nId);
            return;
        case IDC_CHECK_AUTOREPLY:
            if (nCode == BN_CLICKED) {
                m_session.OnAutoReplyClicked(IsChecked(IDC_CHECK_AUTOREPLY));
            }
            return;
        case IDOK:  // Enter while no push button has the focus
            m_session.OnOK();
            return;
        case IDCANCEL:  // Escape, the close box
            m_session.OnCancel();
            return;
        default:
            // Menus and accelerators; a control's notification is no command.
            if (nCode == 0) {
                m_session.RunCommand(nId);
            }
            return;
    }
}

void CLintaraDlg::OnContextMenu(HWND hwndFrom, int x, int y) {
    const int nControl = hwndFrom != m_hwnd ? ::GetDlgCtrlID(hwndFrom) : 0;
    const bool bByPointer = x != -1 || y != -1;
    const CConsoleSession::MenuRoute route =
        CConsoleSession::RouteContextMenu(nControl, bByPointer, true);
    if (!route.menu) {
        return;
    }
    POINT pt{x, y};
    if (!bByPointer) {
        // From the keyboard: at the control.
        RECT rc{};
        ::GetWindowRect(hwndFrom, &rc);
        pt = POINT{rc.left + 4, rc.top + 4};
    } else if (route.bSelectUnderPointer) {
        POINT client = pt;
        ::ScreenToClient(hwndFrom, &client);
        const LRESULT nHit =
            ::SendMessageW(hwndFrom, LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
        if (HIWORD(nHit) == 0) {
            ::SendMessageW(hwndFrom, LB_SETCURSEL, LOWORD(nHit), 0);
        }
    }
    PopupMenuOf(*route.menu, pt.x, pt.y);
}

void CLintaraDlg::PopupMenuOf(int nControl, int x, int y) {
    const std::vector<MenuEntry> entries = m_session.ContextMenu(nControl);
    if (entries.empty()) {
        return;
    }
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
        ::AppendMenuW(
            hMenu,
            MF_STRING | (e.bCheck && e.bChecked ? MF_CHECKED : 0u) | (e.bEnabled ? 0u : MF_GRAYED),
            static_cast<UINT_PTR>(e.nId), label.c_str());
    }
    m_session.BeginModal();
    const int nCommand = static_cast<int>(::TrackPopupMenu(
        hMenu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, m_hwnd, nullptr));
    m_session.EndModal();
    ::DestroyMenu(hMenu);
    // The menu's own loop has ended: the command may open a dialog of its own.
    if (nCommand == IDM_ABOUTBOX) {
        m_session.OnSysCommand(IDM_ABOUTBOX);
    } else if (nCommand != 0) {
        m_session.RunCommand(nCommand);
    }
}

bool CLintaraDlg::InputWaiting() {
    // Also has the system look for input it has not queued yet (wine reads its X events here),
    // which a thread whose queue never empties under a flood would otherwise get late.
    return HIWORD(::GetQueueStatus(QS_INPUT)) != 0;
}

// ---------------------------------------------------------------------------------------------
// The load benchmark's hook (probe.h)

void CLintaraDlg::ProbeMessage(const MSG& msg) {
    if (ProbeEnabled() && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN ||
                           msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN)) {
        // Messages are stamped with the tick count, the clock ProbeInput reads.
        ProbeInput(static_cast<long>(msg.time));
    }
}

void CLintaraDlg::ProbeTimer() {
    const CSender& sender = m_session.Sender();
    ProbeTick(m_session.Recv().Rows().RowCount(), m_session.Recv().Rows().DroppedCount(),
              sender.RepeatSends(), sender.RepeatFailures());
}

void CLintaraDlg::ProbeDrawnEntry(const DRAWITEMSTRUCT& item) const {
    const auto nShown = static_cast<std::size_t>(::SendMessageW(item.hwndItem, LB_GETCOUNT, 0, 0));
    m_drawnProbe.Drawn(m_session.Recv().Rows(), static_cast<std::size_t>(item.itemID), nShown);
}

// ---------------------------------------------------------------------------------------------
// Waking, deferred work, the timer, the end

void CLintaraDlg::Wake() {
    // The atomic exchange lets one message stand for many calls: three wakes before the window
    // gets to WM_RECV_DATA post once. PostMessageW does not wait, so a worker is not held up by
    // the window.
    if (!m_bWakePosted.exchange(true)) {
        ::PostMessageW(m_hwnd, WM_RECV_DATA, 0, 0);
    }
}

void CLintaraDlg::RunLater(std::function<void()> fn) {
    // The queue has no lock, so this must be called on the window's thread, unlike Wake. The
    // function runs from the message loop, after the current handler has returned or in a modal
    // loop that it opens.
    m_later.push_back(std::move(fn));
    ::PostMessageW(m_hwnd, WM_RUN_LATER, 0, 0);
}

void CLintaraDlg::ScheduleTimer(int nMs) {
    if (nMs < 0) {
        ::KillTimer(m_hwnd, kCoreTimer);
        return;
    }
    // A window's timer keeps coming while a modal loop of the thread runs, and comes after
    // input and painting: the rest of a flood waits its turn.
    ::SetTimer(m_hwnd, kCoreTimer,
               static_cast<UINT>(std::max(nMs, static_cast<int>(USER_TIMER_MINIMUM))), nullptr);
}

void CLintaraDlg::EndDialog(int nResult) {
    // The session has written its settings; the windows beside it add theirs.
    m_pLinkWindows->CloseAll();
    m_nResult = nResult;
    m_bEnded = true;
    ::PostMessageW(m_hwnd, WM_NULL, 0, 0);  // the loop looks again
}
