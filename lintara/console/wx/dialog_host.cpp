// dialog_host.cpp - the dialog host's toolkit calls, shared by the server dialog and the link
// windows.
#include "dialog_host.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/defs.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include "input_dlg.h"
#include "utf8.h"
#include "wx_text.h"

namespace wxhost {

// The GTK 3 message dialog shows no icon at all, so the boxes are wx's own, which draw the
// warning sign; without an icon flag they draw none. Caption: the application title.
void ShowMessageBox(wxWindow* pOwner, BoxKind kind, const std::string& strText) {
    const long nIcon = kind == BoxKind::Warning ? wxICON_WARNING : 0;
    wxGenericMessageDialog box(pOwner, FromUtf8(strText), wxTheApp->GetAppName(), wxOK | nIcon);
    box.ShowModal();
}

std::optional<std::filesystem::path> ChooseFile(wxWindow* pOwner, const FileRequest& request) {
    wxString strFilters;
    for (const auto& [strName, strPattern] : request.filters) {
        strFilters +=
            (strFilters.empty() ? "" : "|") + FromUtf8(strName) + "|" + FromUtf8(strPattern);
    }
    wxFileDialog dlg(pOwner, FromUtf8(request.strCaption), FromUtf8(Utf8OfPath(request.folder)),
                     FromUtf8(request.strDefaultName), strFilters,
                     request.bOpen
                         ? wxFD_OPEN | wxFD_FILE_MUST_EXIST
                         : wxFD_SAVE | (request.bConfirmOverwrite ? wxFD_OVERWRITE_PROMPT : 0));
    if (dlg.ShowModal() != wxID_OK || dlg.GetPath().empty()) {
        return std::nullopt;
    }
    return PathFromUtf8(Utf8(dlg.GetPath()));
}

void AskInput(wxWindow* pOwner, const InputRequest& request, const InputAction& action) {
    CInputDlg dlg(pOwner, request, action);
    dlg.ShowModal();
    dlg.Finish();
}

void SetClipboard(const std::string& strText) {
    wxClipboardLocker lock;
    if (!!lock) {
        wxTheClipboard->SetData(new wxTextDataObject(FromUtf8(strText)));
    }
}

int CommandKey(int nKey) {
    if (nKey == WXK_F3) {
        return kKeyF3;
    }
    return nKey >= 'A' && nKey <= 'Z' ? nKey : kKeyNone;
}

unsigned CommandMods(int nMods) {
    unsigned n = kModNone;
    n |= (nMods & wxMOD_CONTROL) != 0 ? kModCtrl : 0u;
    n |= (nMods & wxMOD_SHIFT) != 0 ? kModShift : 0u;
    n |= (nMods & wxMOD_ALT) != 0 ? kModAlt : 0u;
    return n;
}

void FillMenu(wxMenu& menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        if (e.nId == 0) {
            menu.AppendSeparator();
            continue;
        }
        wxString strLabel = FromUtf8(e.strLabel);
        if (!e.strAccel.empty()) {
            strLabel += "\t" + FromUtf8(e.strAccel);
        }
        if (e.bCheck) {
            menu.AppendCheckItem(e.nId, strLabel)->Check(e.bChecked);
        } else {
            menu.Append(e.nId, strLabel);
        }
        menu.Enable(e.nId, e.bEnabled);
    }
}

}  // namespace wxhost
