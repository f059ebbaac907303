// lintaradlg_dialogs.cpp - the server dialog on wx as the session's dialog host: message boxes,
// the About box, file choosers, the input dialogs and the clipboard.
#include "lintaradlg.h"

#include "wx_text.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "aboutdlg.h"
#include "input_dlg.h"
#include "utf8.h"

// The GTK 3 message dialog shows no icon at all, so the boxes are wx's own, which draw the
// warning sign; without an icon flag they draw none. Caption: the application title.
void CLintaraDlg::ShowBox(BoxKind kind, const std::string& strText) {
    if (kind == BoxKind::About) {
        CAboutDlg dlgAbout(this);
        dlgAbout.ShowModal();
        return;
    }
    const long nIcon = kind == BoxKind::Warning ? wxICON_WARNING : 0;
    wxGenericMessageDialog box(this, FromUtf8(strText), wxTheApp->GetAppName(), wxOK | nIcon);
    box.ShowModal();
}

std::optional<std::filesystem::path> CLintaraDlg::ChooseFile(const FileRequest& request) {
    wxString strFilters;
    for (const auto& [strName, strPattern] : request.filters) {
        strFilters +=
            (strFilters.empty() ? "" : "|") + FromUtf8(strName) + "|" + FromUtf8(strPattern);
    }
    wxFileDialog dlg(this, FromUtf8(request.strCaption), FromUtf8(Utf8OfPath(request.folder)),
                     FromUtf8(request.strDefaultName), strFilters,
                     request.bOpen
                         ? wxFD_OPEN | wxFD_FILE_MUST_EXIST
                         : wxFD_SAVE | (request.bConfirmOverwrite ? wxFD_OVERWRITE_PROMPT : 0));
    if (dlg.ShowModal() != wxID_OK || dlg.GetPath().empty()) {
        return std::nullopt;
    }
    return PathFromUtf8(Utf8(dlg.GetPath()));
}

void CLintaraDlg::AskInput(const InputRequest& request, const InputAction& action) {
    CInputDlg dlg(this, request, action);
    dlg.ShowModal();
    dlg.Finish();
}

void CLintaraDlg::SetClipboard(const std::string& strText) {
    wxClipboardLocker lock;
    if (!!lock) {
        wxTheClipboard->SetData(new wxTextDataObject(FromUtf8(strText)));
    }
}
