// lintaradlg_dialogs.cpp - the server dialog on wx as the session's dialog host: message boxes,
// the About box, file choosers, the input dialogs and the clipboard.
#include "lintaradlg.h"

#include "wx_text.h"

#include "aboutdlg.h"
#include "dialog_host.h"

void CLintaraDlg::ShowBox(BoxKind kind, const std::string& strText) {
    if (kind == BoxKind::About) {
        CAboutDlg dlgAbout(this);
        dlgAbout.ShowModal();
        return;
    }
    wxhost::ShowMessageBox(this, kind, strText);
}

std::optional<std::filesystem::path> CLintaraDlg::ChooseFile(const FileRequest& request) {
    return wxhost::ChooseFile(this, request);
}

void CLintaraDlg::AskInput(const InputRequest& request, const InputAction& action) {
    wxhost::AskInput(this, request, action);
}

void CLintaraDlg::SetClipboard(const std::string& strText) {
    wxhost::SetClipboard(strText);
}
