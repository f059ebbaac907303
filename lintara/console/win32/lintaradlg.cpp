// lintaradlg.cpp - the server dialog on the Win32 dialog manager: its message loop, the view the
// session draws through, the owner-drawn lists over the session's rows, menus and keys.
#include "lintaradlg.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

#include "commands.h"
#include "dialog_templates.h"
#include "input_controller.h"
#include "link_ids.h"
#include "link_menu.h"
#include "list_policy.h"
#include "net_links.h"
#include "probe.h"
#include "resource_ids.h"
#include "utf8.h"

namespace {

constexpr UINT_PTR kCoreTimer = 1;   // the core's one call back (ScheduleTimer)
constexpr UINT_PTR kMoreTimer = 2;   // a pass of chunks once queued input has had its turn
constexpr UINT_PTR kProbeTimer = 3;  // the load benchmark's reports, when asked for

HINSTANCE Instance() {
    return ::GetModuleHandleW(nullptr);
}

// The command table's key for a virtual key; kKeyNone when it names none.
int CommandKey(WPARAM nVirtualKey) {
    if (nVirtualKey == VK_F3) {
        return kKeyF3;
    }
    return nVirtualKey >= 'A' && nVirtualKey <= 'Z' ? static_cast<int>(nVirtualKey) : kKeyNone;
}

unsigned CommandMods(bool bAlt) {
    unsigned n = kModNone;
    n |= ::GetKeyState(VK_CONTROL) < 0 ? kModCtrl : 0u;
    n |= ::GetKeyState(VK_SHIFT) < 0 ? kModShift : 0u;
    n |= bAlt ? kModAlt : 0u;
    return n;
}

bool IsEdit(HWND hwnd) {
    wchar_t szClass[16] = {};
    return hwnd != nullptr && ::GetClassNameW(hwnd, szClass, 16) > 0 &&
           ::lstrcmpiW(szClass, L"Edit") == 0;
}

// The height of a list entry: a line of the dialog's font and a pixel above and below.
int EntryHeight(HWND hwndDlg) {
    const HDC hdc = ::GetDC(hwndDlg);
    const HGDIOBJ hOld =
        ::SelectObject(hdc, reinterpret_cast<HFONT>(::SendMessageW(hwndDlg, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(hdc, &tm);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hwndDlg, hdc);
    return tm.tmHeight + 2;
}

// Places a dialog at the middle of its owner, or of the screen's work area when it has none.
void Center(HWND hwnd) {
    RECT rcOuter{};
    if (const HWND hwndOwner = ::GetWindow(hwnd, GW_OWNER); hwndOwner != nullptr) {
        ::GetWindowRect(hwndOwner, &rcOuter);
    } else {
        ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &rcOuter, 0);
    }
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    const int x = rcOuter.left + ((rcOuter.right - rcOuter.left) - (rc.right - rc.left)) / 2;
    const int y = rcOuter.top + ((rcOuter.bottom - rcOuter.top) - (rc.bottom - rc.top)) / 2;
    ::SetWindowPos(hwnd, nullptr, std::max(x, 0), std::max(y, 0), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR CALLBACK AboutProc(HWND hwnd, UINT nMsg, WPARAM wParam, LPARAM) {
    if (nMsg == WM_INITDIALOG) {
        Center(hwnd);
        return TRUE;
    }
    if (nMsg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        ::EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

// The controls of an open input dialog, as the part of the core behind it reads and sets them.
class CInputControls final : public IInputControls {
public:
    explicit CInputControls(HWND hwnd) : m_hwnd(hwnd) {}

    std::string Text(int nId) const override {
        const HWND hwndControl = ::GetDlgItem(m_hwnd, nId);
        std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwndControl)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            ::GetWindowTextW(hwndControl, text.data(), static_cast<int>(text.size()))));
        return Utf8(text);
    }
    void SetText(int nId, const std::string& strText) override {
        ::SetDlgItemTextW(m_hwnd, nId, Wide(strText).c_str());
    }
    bool IsChecked(int nId) const override {
        return ::IsDlgButtonChecked(m_hwnd, nId) == BST_CHECKED;
    }
    void SetChecked(int nId, bool bChecked) override {
        ::CheckDlgButton(m_hwnd, nId, bChecked ? BST_CHECKED : BST_UNCHECKED);
    }
    void SetChoices(int nId, const std::vector<std::string>& entries, int nChosen) override {
        const HWND hwndCombo = ::GetDlgItem(m_hwnd, nId);
        ::SendMessageW(hwndCombo, CB_RESETCONTENT, 0, 0);
        for (const std::string& strEntry : entries) {
            ::SendMessageW(hwndCombo, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(Wide(strEntry).c_str()));
        }
        ::SendMessageW(hwndCombo, CB_SETCURSEL, static_cast<WPARAM>(nChosen), 0);
    }
    int Choice(int nId) const override {
        const LRESULT n = ::SendDlgItemMessageW(m_hwnd, nId, CB_GETCURSEL, 0, 0);
        return n == CB_ERR ? -1 : static_cast<int>(n);
    }
    void Enable(int nId, bool bEnable) override {
        ::EnableWindow(::GetDlgItem(m_hwnd, nId), bEnable ? TRUE : FALSE);
    }
    void Focus(int nId) override {
        const HWND hwndControl = ::GetDlgItem(m_hwnd, nId);
        ::SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hwndControl), TRUE);
        if (IsClass(hwndControl, L"Edit")) {
            const int nEnd = ::GetWindowTextLengthW(hwndControl);
            ::SendMessageW(hwndControl, EM_SETSEL, static_cast<WPARAM>(nEnd), nEnd);
        }
    }

    void FocusSelected(int nId) override {
        const HWND hwndControl = ::GetDlgItem(m_hwnd, nId);
        ::SendMessageW(m_hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(hwndControl), TRUE);
        ::SendMessageW(hwndControl, EM_SETSEL, 0, -1);
    }

    static bool IsClass(HWND hwnd, const wchar_t* pszClass) {
        wchar_t szClass[32] = {};
        ::GetClassNameW(hwnd, szClass, 32);
        return ::lstrcmpiW(szClass, pszClass) == 0;
    }

private:
    HWND m_hwnd;
};

struct CInputContext {
    const InputRequest* pRequest;
    CInputController* pController;
    HWND* pOpenDialog;  // told the dialog's window once it is up
    std::optional<CInputControls> controls;
};

INT_PTR CALLBACK InputProc(HWND hwnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg == WM_INITDIALOG) {
        ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        Center(hwnd);
        auto* pContext = reinterpret_cast<CInputContext*>(lParam);
        *pContext->pOpenDialog = hwnd;
        if (!pContext->pRequest->strCaption.empty()) {
            ::SetWindowTextW(hwnd, Wide(pContext->pRequest->strCaption).c_str());
        }
        pContext->controls.emplace(hwnd);
        pContext->pController->Open(*pContext->controls);
        return FALSE;  // the focus is set
    }
    if (nMsg != WM_COMMAND) {
        return FALSE;
    }
    auto* pContext = reinterpret_cast<CInputContext*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
    const int nId = LOWORD(wParam);
    switch (nId) {
        case IDC_INPUT_GO:
            if (pContext->pController->Press()) {
                pContext->pController->Close();
                ::EndDialog(hwnd, IDOK);
            }
            return TRUE;
        case IDCANCEL:
            pContext->pController->Close();
            ::EndDialog(hwnd, IDCANCEL);
            return TRUE;
        default: {
            // A button or check box clicked, an entry chosen in a drop-down list.
            const HWND hwndControl = reinterpret_cast<HWND>(lParam);
            if (hwndControl == nullptr) {
                return FALSE;
            }
            const bool bClick =
                HIWORD(wParam) == BN_CLICKED && CInputControls::IsClass(hwndControl, L"Button");
            const bool bChosen = HIWORD(wParam) == CBN_SELCHANGE &&
                                 CInputControls::IsClass(hwndControl, L"ComboBox");
            if (!bClick && !bChosen) {
                return FALSE;
            }
            return pContext->pController->Control(nId) ? TRUE : FALSE;
        }
    }
}

}  // namespace

std::wstring Wide(const std::string& strUtf8) {
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, strUtf8.data(),
                                        static_cast<int>(strUtf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, strUtf8.data(), static_cast<int>(strUtf8.size()), out.data(),
                          n);
    return out;
}

std::string Utf8(const std::wstring& str) {
    return ToUtf8(std::wstring_view(str));
}

std::wstring AppTitle() {
    wchar_t szPath[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, szPath, MAX_PATH);
    return std::filesystem::path(szPath).stem().wstring();
}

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

bool CLintaraDlg::PreTranslateKey(const MSG& msg) {
    if ((msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) ||
        (msg.hwnd != m_hwnd && !::IsChild(m_hwnd, msg.hwnd))) {
        return false;
    }
    const int nKey = CommandKey(msg.wParam);
    if (nKey == kKeyNone) {
        return false;
    }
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
            static_cast<UINT>(EntryHeight(hwnd));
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
            m_bFlushPosted = false;
            if (m_bRecvDirty) {
                Flush(IDC_LIST_RECV);
            }
            if (m_bClientsDirty) {
                Flush(IDC_LIST_CLIENTS);
            }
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
            m_bExtentPosted = false;
            ::SendMessageW(List(IDC_LIST_RECV), LB_SETHORIZONTALEXTENT,
                           static_cast<WPARAM>(m_nRecvExtent), 0);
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
        hMenu != nullptr && ::LoadStringW(Instance(), IDS_ABOUTBOX, szAbout, 64) > 0) {
        ::AppendMenuW(hMenu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(hMenu, MF_STRING, IDM_ABOUTBOX, szAbout);
    }
    m_hIcon = static_cast<HICON>(::LoadImageW(Instance(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                              IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                              ::GetSystemMetrics(SM_CYICON), 0));
    m_hSmallIcon = static_cast<HICON>(::LoadImageW(Instance(), MAKEINTRESOURCEW(IDR_MAINFRAME),
                                                   IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                   ::GetSystemMetrics(SM_CYSMICON), 0));
    ::SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));

    m_hwndTip = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                  m_hwnd, nullptr, Instance(), nullptr);
    TOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = m_hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(::GetDlgItem(m_hwnd, IDC_CHECK_AUTOREPLY));
    ti.lpszText = const_cast<wchar_t*>(L"");
    ::SendMessageW(m_hwndTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));

    CaptureLayout();
    m_session.Settings().Use(&m_settings);
    m_session.Init();
    if (ProbeEnabled()) {
        ::SetTimer(m_hwnd, kProbeTimer, 100, nullptr);
    }
    Center(m_hwnd);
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

void CLintaraDlg::DrawEntry(const DRAWITEMSTRUCT& item) const {
    if (item.CtlType == ODT_LISTBOX) {
        const std::wstring text = DrawListEntry(item, Rows(static_cast<int>(item.CtlID)));
        if (item.CtlID == IDC_LIST_RECV && !text.empty()) {
            GrowRecvExtent(item.hDC, text);
        }
    }
    if (item.CtlID == IDC_LIST_RECV && item.itemID != static_cast<UINT>(-1)) {
        ProbeDrawnEntry(item);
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

const CRowStore& CLintaraDlg::Rows(int nList) const {
    return nList == IDC_LIST_RECV ? m_session.Recv().Rows() : m_session.Roster().Rows();
}

void CLintaraDlg::Flush(int nList) {
    (nList == IDC_LIST_RECV ? m_bRecvDirty : m_bClientsDirty) = false;
    const HWND hwndList = List(nList);
    const CRowStore& rows = Rows(nList);
    const auto nShown = static_cast<std::size_t>(::SendMessageW(hwndList, LB_GETCOUNT, 0, 0));
    const std::optional<EntryShift> shift =
        nList == IDC_LIST_RECV ? m_recvDrops.Update(rows.DroppedCount()) : std::nullopt;
    if (shift) {
        // The selection and the view stay on the rows they were on.
        const auto nSelected = static_cast<int>(::SendMessageW(hwndList, LB_GETSELCOUNT, 0, 0));
        std::vector<int> selected(static_cast<std::size_t>(std::max(nSelected, 0)));
        if (!selected.empty()) {
            ::SendMessageW(hwndList, LB_GETSELITEMS, selected.size(),
                           reinterpret_cast<LPARAM>(selected.data()));
        }
        const auto nTop = static_cast<std::size_t>(::SendMessageW(hwndList, LB_GETTOPINDEX, 0, 0));
        ::SendMessageW(hwndList, LB_SETCOUNT, 0, 0);
        ::SendMessageW(hwndList, LB_SETCOUNT, rows.Count(), 0);
        for (int n : selected) {
            if (const auto to = (*shift)(static_cast<std::size_t>(n))) {
                ::SendMessageW(hwndList, LB_SETSEL, TRUE, static_cast<LPARAM>(*to));
            }
        }
        ::SendMessageW(hwndList, LB_SETTOPINDEX, (*shift)(nTop).value_or(0), 0);
    } else if (nShown != rows.Count()) {
        ::SendMessageW(hwndList, LB_SETCOUNT, rows.Count(), 0);
    }
    if (nList == IDC_LIST_RECV) {
        RestartExtentOnNewView();
    }
    if (nList == IDC_LIST_RECV && m_bFollowRecv) {
        m_bFollowRecv = false;
        if (rows.Count() > 0) {
            ::SendMessageW(hwndList, LB_SETTOPINDEX, rows.Count() - 1, 0);
        }
    }
    ::InvalidateRect(hwndList, nullptr, FALSE);
}

// ---------------------------------------------------------------------------------------------
// The view

void CLintaraDlg::Wake() {
    if (!m_bWakePosted.exchange(true)) {
        ::PostMessageW(m_hwnd, WM_RECV_DATA, 0, 0);
    }
}

void CLintaraDlg::RunLater(std::function<void()> fn) {
    m_later.push_back(std::move(fn));
    ::PostMessageW(m_hwnd, WM_RUN_LATER, 0, 0);
}

void CLintaraDlg::RowsChanged(int nList) {
    (nList == IDC_LIST_RECV ? m_bRecvDirty : m_bClientsDirty) = true;
    if (!m_bFlushPosted) {
        m_bFlushPosted = true;
        ::PostMessageW(m_hwnd, WM_FLUSH_ROWS, 0, 0);
    }
}

void CLintaraDlg::SyncRows(int nList) {
    Flush(nList);
}

void CLintaraDlg::RowsCleared(int nList) {
    ::SendMessageW(List(nList), LB_SETCOUNT, 0, 0);
    if (nList == IDC_LIST_RECV) {
        m_recvDrops.Reset();
        m_nRecvExtent = 0;
        ::SendMessageW(List(nList), LB_SETHORIZONTALEXTENT, 0, 0);
    }
    Flush(nList);
}

void CLintaraDlg::ClientAdded(std::size_t) {
    Flush(IDC_LIST_CLIENTS);
}

void CLintaraDlg::ClientRemoved(std::size_t, std::optional<std::size_t> selected) {
    const HWND hwndList = List(IDC_LIST_CLIENTS);
    ::SendMessageW(hwndList, LB_SETCOUNT, Rows(IDC_LIST_CLIENTS).Count(), 0);
    ::SendMessageW(hwndList, LB_SETCURSEL,
                   selected ? static_cast<WPARAM>(*selected) : static_cast<WPARAM>(-1), 0);
    ::InvalidateRect(hwndList, nullptr, FALSE);
}

std::optional<std::size_t> CLintaraDlg::SelectedEntry(int nList) const {
    const HWND hwndList = List(nList);
    if (nList == IDC_LIST_CLIENTS) {
        const LRESULT n = ::SendMessageW(hwndList, LB_GETCURSEL, 0, 0);
        return n == LB_ERR ? std::nullopt : std::optional<std::size_t>(n);
    }
    const LRESULT nCaret = ::SendMessageW(hwndList, LB_GETCARETINDEX, 0, 0);
    if (nCaret != LB_ERR && ::SendMessageW(hwndList, LB_GETSEL, nCaret, 0) > 0) {
        return static_cast<std::size_t>(nCaret);
    }
    const std::vector<std::size_t> all = SelectedEntries(nList);
    return all.empty() ? std::nullopt : std::optional<std::size_t>(all.front());
}

std::vector<std::size_t> CLintaraDlg::SelectedEntries(int nList) const {
    const HWND hwndList = List(nList);
    if (nList == IDC_LIST_CLIENTS) {
        const std::optional<std::size_t> n = SelectedEntry(nList);
        return n ? std::vector<std::size_t>{*n} : std::vector<std::size_t>{};
    }
    const auto nCount = static_cast<int>(::SendMessageW(hwndList, LB_GETSELCOUNT, 0, 0));
    std::vector<int> items(static_cast<std::size_t>(std::max(nCount, 0)));
    if (!items.empty()) {
        ::SendMessageW(hwndList, LB_GETSELITEMS, items.size(),
                       reinterpret_cast<LPARAM>(items.data()));
    }
    return std::vector<std::size_t>(items.begin(), items.end());
}

void CLintaraDlg::SelectOnly(int nList, std::size_t n) {
    const HWND hwndList = List(nList);
    if (nList == IDC_LIST_CLIENTS) {
        ::SendMessageW(hwndList, LB_SETCURSEL, n, 0);
        return;
    }
    ::SendMessageW(hwndList, LB_SETSEL, FALSE, -1);
    ::SendMessageW(hwndList, LB_SETSEL, TRUE, static_cast<LPARAM>(n));
    ::SendMessageW(hwndList, LB_SETCARETINDEX, n, FALSE);
}

void CLintaraDlg::SelectAll(int nList) {
    if (nList == IDC_LIST_RECV) {
        ::SendMessageW(List(nList), LB_SETSEL, TRUE, -1);
    }
}

void CLintaraDlg::ShowBox(BoxKind kind, const std::string& strText) {
    if (kind == BoxKind::About) {
        ::DialogBoxParamW(Instance(), MAKEINTRESOURCEW(IDD_ABOUTBOX), m_hwnd, AboutProc, 0);
        return;
    }
    const UINT nIcon = kind == BoxKind::Warning ? MB_ICONWARNING : 0u;
    ::MessageBoxW(m_hwnd, Wide(strText).c_str(), AppTitle().c_str(), MB_OK | nIcon);
}

std::optional<std::filesystem::path> CLintaraDlg::ChooseFile(const FileRequest& request) {
    // Owned by the main dialog while an input dialog runs its modal loop, the chooser would
    // enable the main dialog again as it closes.
    return ChooseFileFor(m_hwndInput != nullptr ? m_hwndInput : m_hwnd, request);
}

void CLintaraDlg::AskInput(const InputRequest& request, const InputAction& action) {
    RunInputDialog(m_hwnd, &m_hwndInput, request, action);
}

ListViewState CLintaraDlg::ViewState(int nList) const {
    const HWND hwndList = List(nList);
    const auto nCount = ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0);
    const auto nTop = ::SendMessageW(hwndList, LB_GETTOPINDEX, 0, 0);
    const auto nItem = std::max<LRESULT>(::SendMessageW(hwndList, LB_GETITEMHEIGHT, 0, 0), 1);
    RECT rc{};
    ::GetClientRect(hwndList, &rc);
    const LRESULT nWhole = (rc.bottom - rc.top) / nItem;
    ListViewState state;
    state.nCount = static_cast<std::size_t>(std::max<LRESULT>(nCount, 0));
    state.nTop = static_cast<std::size_t>(std::max<LRESULT>(nTop, 0));
    state.nWholeRows = static_cast<std::size_t>(std::max<LRESULT>(nWhole, 0));
    state.bSelection = SelectedEntry(nList).has_value();
    return state;
}

void CLintaraDlg::FollowLastEntry(int nList) {
    if (nList == IDC_LIST_RECV) {
        m_bFollowRecv = true;
    }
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

void CLintaraDlg::SetClipboard(const std::string& strText) {
    SetClipboardText(m_hwnd, strText);
}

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
    const HWND hwndCtl = ::GetDlgItem(m_hwnd, nId);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwndCtl)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwndCtl, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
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

void CLintaraDlg::EndDialog(int nResult) {
    // The session has written its settings; the windows beside it add theirs.
    m_pLinkWindows->CloseAll();
    m_nResult = nResult;
    m_bEnded = true;
    ::PostMessageW(m_hwnd, WM_NULL, 0, 0);  // the loop looks again
}

// ---------------------------------------------------------------------------------------------
// Resizing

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
    HDWP hdwp = ::BeginDeferWindowPos(static_cast<int>(m_layout.size()));
    for (std::size_t i = 0; i < m_layout.size() && hdwp != nullptr; ++i) {
        const CtlRect r = ResizedRect(m_layout[i].second, &m_pResize[i], nExtraX, nExtraY);
        hdwp = ::DeferWindowPos(hdwp, m_layout[i].first, nullptr, r.x, r.y, r.cx, r.cy,
                                SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (hdwp != nullptr) {
        ::EndDeferWindowPos(hdwp);
    }
    // A list grown wider keeps its sideways position (only its scroll bar's comes back),
    // showing blank past the lines' end: it goes back to where the widest line ends at the
    // right edge.
    const HWND hwndRecv = List(IDC_LIST_RECV);
    RECT rcList{};
    ::GetClientRect(hwndRecv, &rcList);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    const int nLast = std::max<int>(m_nRecvExtent - rcList.right, 0);
    // The message carries 16 bits of position: beyond them the list stays as it is.
    if (::GetScrollInfo(hwndRecv, SB_HORZ, &info) && info.nPos <= 0xFFFF) {
        const int nPos = std::clamp<int>(info.nPos, 0, nLast);
        ::SendMessageW(hwndRecv, WM_HSCROLL,
                       MAKEWPARAM(nPos == 0 ? SB_LEFT : SB_THUMBPOSITION, nPos), 0);
    }
    // The frames and group box leave their old edges behind otherwise.
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

void CLintaraDlg::LimitTracking(MINMAXINFO& info) const {
    if (m_pResize != nullptr) {
        info.ptMinTrackSize = {m_sizeTemplateWindow.cx, m_sizeTemplateWindow.cy};
    }
}

void CLintaraDlg::RestartExtentOnNewView() {
    // Another view draws other lines: the width and place of the old ones mean nothing now.
    const RecvView view = m_session.Recv().View();
    if (view.bTime == m_recvViewMeasured.bTime && view.bHex == m_recvViewMeasured.bHex) {
        return;
    }
    m_recvViewMeasured = view;
    m_nRecvExtent = 0;
    ::SendMessageW(List(IDC_LIST_RECV), LB_SETHORIZONTALEXTENT, 0, 0);
}

void CLintaraDlg::GrowRecvExtent(HDC hdc, const std::wstring& text) const {
    SIZE size{};
    if (!::GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size)) {
        return;
    }
    // The text is drawn 2 pixels in; as many again to the right.
    const int nWidth = static_cast<int>(size.cx) + 4;
    if (nWidth > m_nRecvExtent) {
        m_nRecvExtent = nWidth;
        // Not while the list paints: setting the width repaints it.
        if (!m_bExtentPosted) {
            m_bExtentPosted = true;
            ::PostMessageW(m_hwnd, WM_RECV_EXTENT, 0, 0);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// What the link windows share with this dialog

void CenterWindow(HWND hwnd) {
    Center(hwnd);
}

int ListEntryHeight(HWND hwndDlg) {
    return EntryHeight(hwndDlg);
}

void RunInputDialog(HWND hwndOwner, HWND* phwndOpen, const InputRequest& request,
                    const InputAction& action) {
    const HWND hwndOuter = *phwndOpen;
    CInputController controller(request, action);
    CInputContext context{&request, &controller, phwndOpen, std::nullopt};
    ::DialogBoxParamW(Instance(), MAKEINTRESOURCEW(request.nTemplate),
                      hwndOuter != nullptr ? hwndOuter : hwndOwner, InputProc,
                      reinterpret_cast<LPARAM>(&context));
    *phwndOpen = hwndOuter;
}

std::optional<std::filesystem::path> ChooseFileFor(HWND hwndOwner, const FileRequest& request) {
    std::wstring filter;
    for (const auto& [strName, strPattern] : request.filters) {
        filter += Wide(strName) + L'\0' + Wide(strPattern) + L'\0';
    }
    filter += L'\0';
    std::wstring file = Wide(request.strDefaultName);
    file.resize(32768, L'\0');
    const std::wstring caption = Wide(request.strCaption);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwndOwner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = caption.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                (request.bConfirmOverwrite ? OFN_OVERWRITEPROMPT : 0u) |
                (request.bOpen ? OFN_FILEMUSTEXIST : 0u);
    if (!(request.bOpen ? ::GetOpenFileNameW(&ofn) : ::GetSaveFileNameW(&ofn))) {
        return std::nullopt;
    }
    file.resize(std::wcslen(file.c_str()));
    return file.empty() ? std::nullopt : std::optional<std::filesystem::path>(file);
}

void SetClipboardText(HWND hwnd, const std::string& strText) {
    // Windows text ends its lines with CR LF.
    std::wstring text;
    for (const wchar_t c : Wide(strText)) {
        if (c == L'\n' && (text.empty() || text.back() != L'\r')) {
            text += L'\r';
        }
        text += c;
    }
    if (!::OpenClipboard(hwnd)) {
        return;
    }
    ::EmptyClipboard();
    if (const HGLOBAL hMem = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
        std::memcpy(::GlobalLock(hMem), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ::GlobalUnlock(hMem);
        if (::SetClipboardData(CF_UNICODETEXT, hMem) == nullptr) {
            ::GlobalFree(hMem);
        }
    }
    ::CloseClipboard();
}

std::wstring DrawListEntry(const DRAWITEMSTRUCT& item, const CRowStore& rows) {
    std::wstring text;
    if (item.CtlType != ODT_LISTBOX) {
        return text;
    }
    const bool bSelected = (item.itemState & ODS_SELECTED) != 0;
    if (item.itemID != static_cast<UINT>(-1)) {
        text = Wide(rows.ShownText(static_cast<std::size_t>(item.itemID)));
        ::SetBkColor(item.hDC, ::GetSysColor(bSelected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        ::SetTextColor(item.hDC, ::GetSysColor(bSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        ::ExtTextOutW(item.hDC, item.rcItem.left + 2, item.rcItem.top + 1, ETO_OPAQUE | ETO_CLIPPED,
                      &item.rcItem, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    }
    if ((item.itemState & ODS_FOCUS) != 0) {
        ::DrawFocusRect(item.hDC, &item.rcItem);
    }
    return text;
}
