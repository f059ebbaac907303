// lintaradlg_dialogs.cpp - the server dialog on the Win32 dialog manager as the session's dialog
// host: message boxes, the About box, the file chooser, the input dialogs and the clipboard.
#include "lintaradlg.h"

#include "resource_ids.h"
#include "shared_ui.h"

namespace {

INT_PTR CALLBACK AboutProc(HWND hwnd, UINT nMsg, WPARAM wParam, LPARAM) {
    if (nMsg == WM_INITDIALOG) {
        CenterWindow(hwnd);
        return TRUE;
    }
    if (nMsg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        ::EndDialog(hwnd, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

void CLintaraDlg::ShowBox(BoxKind kind, const std::string& strText) {
    if (kind == BoxKind::About) {
        ::DialogBoxParamW(AppInstance(), MAKEINTRESOURCEW(IDD_ABOUTBOX), m_hwnd, AboutProc, 0);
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

void CLintaraDlg::SetClipboard(const std::string& strText) {
    SetClipboardText(m_hwnd, strText);
}
