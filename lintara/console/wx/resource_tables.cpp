// resource_tables.cpp - the builder that turns a dialog template into wx controls, and icon 130.
#include "resource_tables.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <iterator>

#include "framedtext.h"
#include "mainframe.xpm"
#include "resource_ids.h"
#include "textlist.h"

namespace {

// The template's numbers of OK and Cancel are the toolkit's own here.
int WindowId(int nId) {
    // wxDialog reacts by itself to its standard ids, so a click on such a button closes the dialog
    // without a handler of ours.
    switch (nId) {
        case ID_DLG_OK:
            return wxID_OK;
        case ID_DLG_CANCEL:
            return wxID_CANCEL;
        default:
            return nId;
    }
}

}  // namespace

wxFont DialogFont() {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // Changes this copy alone: wxFont shares its data until one is written to.
    font.SetPointSize(9);
    return font;
}

void BuildDialog(wxWindow* pDlg, const DlgTemplate& tmpl) {
    // Must come before the first conversion below and before the controls, which take over the
    // parent's font when created.
    pDlg->SetFont(DialogFont());
    pDlg->SetLabel(wxString::FromUTF8(tmpl.pszCaption));
    // A horizontal unit is a quarter of the average character width, a vertical one an eighth of
    // the character height: at 8 by 16 pixels, 200 by 100 units give 400 by 200.
    pDlg->SetClientSize(pDlg->ConvertDialogToPixels(wxSize(tmpl.cx, tmpl.cy)));
    for (std::size_t i = 0; i < tmpl.nControls; ++i) {
        const DlgControl& c = tmpl.pControls[i];
        const wxPoint pos = pDlg->ConvertDialogToPixels(wxPoint(c.x, c.y));
        const wxSize size = pDlg->ConvertDialogToPixels(wxSize(c.cx, c.cy));
        const wxString text = wxString::FromUTF8(c.pszText);
        const int nId = WindowId(c.nId);
        // The parent window owns each control made here and deletes it with itself, so no pointer
        // is kept.
        switch (c.kind) {
            case CtlKind::Edit:
                new wxTextCtrl(pDlg, nId, text, pos, size);
                break;
            case CtlKind::FramedText:
                new CFramedText(pDlg, nId, text, pos, size);
                break;
            case CtlKind::ListBox:
                // Starts without rows, which come through Attach; the template's text is not used.
                new CTextList(pDlg, nId, pos, size,
                              (c.nStyle & kCtlExtendedSel) != 0 ? wxLB_MULTIPLE : 0,
                              (c.nStyle & kCtlHScroll) != 0);
                break;
            case CtlKind::PushButton:
            case CtlKind::DefPushButton: {
                auto* pButton = new wxButton(pDlg, nId, text, pos, size);
                if (c.kind == CtlKind::DefPushButton) {
                    pButton->SetDefault();
                }
                break;
            }
            case CtlKind::GroupBox:
                new wxStaticBox(pDlg, nId, text, pos, size);
                break;
            case CtlKind::Text:
                // Keeps the template's size when a later SetLabel changes the text.
                new wxStaticText(pDlg, nId, text, pos, size, wxST_NO_AUTORESIZE);
                break;
            case CtlKind::CheckBox:
                new wxCheckBox(pDlg, nId, text, pos, size);
                break;
            case CtlKind::DropList:
                new wxChoice(pDlg, nId, pos, size);
                break;
            case CtlKind::Icon: {
                // The icon is square, so the shorter side decides: 40 by 32 pixels gives an edge
                // of 32.
                const int nEdge = std::min(size.x, size.y);
                // Here c.nId names the icon resource, not the window, hence wxID_ANY.
                new wxStaticBitmap(pDlg, wxID_ANY, wxBitmap(LoadResIcon(c.nId, nEdge)), pos, size);
                break;
            }
        }
    }
}

wxIcon LoadResIcon(int nId, int nEdge) {
    wxIcon icon;
    if (nId != IDR_MAINFRAME) {
        return icon;
    }
    wxImage image(mainframe_xpm);
    // At its own width the picture is used pixel for pixel; Rescale needs an edge above zero.
    if (nEdge != image.GetWidth()) {
        image.Rescale(nEdge, nEdge, wxIMAGE_QUALITY_HIGH);
    }
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}
