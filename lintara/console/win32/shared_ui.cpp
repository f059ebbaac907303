// shared_ui.cpp - the helpers of the Win32 windows: placing, list entries, input dialogs, file
// chooser, clipboard, texts.
#include "shared_ui.h"

#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "commands.h"
#include "input_controller.h"
#include "resource_ids.h"
#include "utf8.h"

namespace {

bool IsClass(HWND hwnd, const wchar_t* pszClass) {
    wchar_t szClass[32] = {};
    return hwnd != nullptr && ::GetClassNameW(hwnd, szClass, 32) > 0 &&
           ::lstrcmpiW(szClass, pszClass) == 0;
}

// The controls of an open input dialog, as the part of the core behind it reads and sets them.
class CInputControls final : public IInputControls {
public:
    explicit CInputControls(HWND hwnd) : m_hwnd(hwnd) {}

    std::string Text(int nId) const override { return WindowText(::GetDlgItem(m_hwnd, nId)); }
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
        CenterWindow(hwnd);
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
            const bool bClick = HIWORD(wParam) == BN_CLICKED && IsClass(hwndControl, L"Button");
            const bool bChosen =
                HIWORD(wParam) == CBN_SELCHANGE && IsClass(hwndControl, L"ComboBox");
            if (!bClick && !bChosen) {
                return FALSE;
            }
            return pContext->pController->Control(nId) ? TRUE : FALSE;
        }
    }
}

}  // namespace

HINSTANCE AppInstance() {
    return ::GetModuleHandleW(nullptr);
}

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

std::string WindowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

bool IsEdit(HWND hwnd) {
    return IsClass(hwnd, L"Edit");
}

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

void CenterWindow(HWND hwnd) {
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

int ListEntryHeight(HWND hwndDlg) {
    const HDC hdc = ::GetDC(hwndDlg);
    const HGDIOBJ hOld =
        ::SelectObject(hdc, reinterpret_cast<HFONT>(::SendMessageW(hwndDlg, WM_GETFONT, 0, 0)));
    TEXTMETRICW tm{};
    ::GetTextMetricsW(hdc, &tm);
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hwndDlg, hdc);
    return tm.tmHeight + 2;
}

void RunInputDialog(HWND hwndOwner, HWND* phwndOpen, const InputRequest& request,
                    const InputAction& action) {
    const HWND hwndOuter = *phwndOpen;
    CInputController controller(request, action);
    CInputContext context{&request, &controller, phwndOpen, std::nullopt};
    ::DialogBoxParamW(AppInstance(), MAKEINTRESOURCEW(request.nTemplate),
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

void CFramePaint::PaintIfDue(HWND hwndList) {
    constexpr ULONGLONG kFrameMs = 16;
    if (::GetTickCount64() - m_nDrawnMs >= kFrameMs) {
        ::UpdateWindow(hwndList);
        Drew();
    }
}
