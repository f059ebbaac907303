// resource_tables.cpp - dialog templates 100 and 102, string 101, icon 130, and the builder that
// turns a template into controls.
#include "resource_tables.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/checkbox.h>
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

// ---------------------------------------------------------------------------------------------
// Dialog 102, the server dialog. Order is the tab order.
const DlgControl s_ctlServer[] = {
    {IDC_EDIT_PORT, CtlKind::Edit, L"", 53, 37, 44, 13},
    {IDC_STATIC, CtlKind::FramedText, L"客户端列表", 160, 5, 156, 73},
    {IDC_STATIC, CtlKind::FramedText, L"数据接受区", 11, 86, 304, 160},
    {IDC_LIST_RECV, CtlKind::ListBox, L"", 22, 100, 288, 140},
    {IDC_BTN_LISTEN, CtlKind::PushButton, L"监听", 54, 260, 50, 17},
    {IDC_BTN_CLOSE, CtlKind::PushButton, L"关闭", 137, 260, 50, 17},
    {IDC_LIST_CLIENTS, CtlKind::ListBox, L"", 168, 17, 142, 53},
    {IDC_STATIC, CtlKind::GroupBox, L"IP地址和端口号", 8, 5, 147, 48},
    {IDC_STATIC, CtlKind::Text, L"端口号", 21, 38, 25, 8},
    {IDC_STATIC, CtlKind::Text, L"IP地址", 21, 19, 24, 8},
    {IDC_CHECK_AUTOREPLY, CtlKind::CheckBox, L"自动回复", 20, 65, 48, 10},
    {IDC_BTN_DISCONNECT, CtlKind::PushButton, L"断开客户端", 96, 61, 55, 20},
    {IDC_EDIT_ADDRESS, CtlKind::Edit, L"", 53, 19, 98, 13},
    {IDC_BTN_CLEAR, CtlKind::PushButton, L"清空接收区", 220, 260, 50, 17},
};

// Dialog 100, the About box. Icon 128 does not exist; the box shows the application icon.
const DlgControl s_ctlAbout[] = {
    {IDR_MAINFRAME, CtlKind::Icon, L"", 11, 17, 20, 20},
    {IDC_STATIC, CtlKind::Text, L"Lintara Version 1.0", 40, 10, 119, 8},
    {wxID_OK, CtlKind::DefPushButton, L"OK", 178, 7, 50, 16},
};

// Dialogs 103 to 105: a text (or hex) to send, the automatic reply, a text to find. The
// status line says what the last press of the first button did.
const DlgControl s_ctlSend[] = {
    {IDC_INPUT_TEXT, CtlKind::Edit, L"", 7, 7, 224, 13},
    {IDC_INPUT_HEX, CtlKind::CheckBox, L"十六进制", 7, 26, 70, 10},
    {IDC_INPUT_GO, CtlKind::DefPushButton, L"发送", 127, 24, 50, 15},
    {wxID_CANCEL, CtlKind::PushButton, L"关闭", 181, 24, 50, 15},
    {IDC_INPUT_STATUS, CtlKind::Text, L"", 7, 45, 224, 10},
};

// Same control numbers and positions as s_ctlSend; only the button captions differ.
const DlgControl s_ctlReply[] = {
    {IDC_INPUT_TEXT, CtlKind::Edit, L"", 7, 7, 224, 13},
    {IDC_INPUT_HEX, CtlKind::CheckBox, L"十六进制", 7, 26, 70, 10},
    {IDC_INPUT_GO, CtlKind::DefPushButton, L"确定", 127, 24, 50, 15},
    {wxID_CANCEL, CtlKind::PushButton, L"取消", 181, 24, 50, 15},
    {IDC_INPUT_STATUS, CtlKind::Text, L"", 7, 45, 224, 10},
};

// There is no hex check box here. The first button is 60 units wide instead of 50 and starts at
// 117 instead of 127, so it still ends at 177, 4 units before the second one.
const DlgControl s_ctlFind[] = {
    {IDC_INPUT_TEXT, CtlKind::Edit, L"", 7, 7, 224, 13},
    {IDC_INPUT_GO, CtlKind::DefPushButton, L"查找下一个", 117, 24, 60, 15},
    {wxID_CANCEL, CtlKind::PushButton, L"关闭", 181, 24, 50, 15},
    {IDC_INPUT_STATUS, CtlKind::Text, L"", 7, 45, 224, 10},
};

// FindDlgTemplate searches this table by number, so the order of rows is free. std::size keeps
// each control count in step with its table when controls are added or removed.
const DlgTemplate s_templates[] = {
    {IDD_LINTARA_DIALOG, L"TCP服务端", 326, 287, s_ctlServer, std::size(s_ctlServer)},
    {IDD_ABOUTBOX, L"About Lintara", 235, 55, s_ctlAbout, std::size(s_ctlAbout)},
    {IDD_SEND, L"发送", 238, 60, s_ctlSend, std::size(s_ctlSend)},
    {IDD_REPLY, L"回复内容", 238, 60, s_ctlReply, std::size(s_ctlReply)},
    {IDD_FIND, L"查找", 238, 60, s_ctlFind, std::size(s_ctlFind)},
};

struct ResString {
    int nId;
    const wchar_t* pszText;
};

// The ampersand marks the following letter as the keyboard mnemonic in a menu label.
const ResString s_strings[] = {
    {IDS_ABOUTBOX, L"&About Lintara..."},
};

}  // namespace

// ---------------------------------------------------------------------------------------------
const DlgTemplate* FindDlgTemplate(int nId) {
    // The result points into the static table: it stays valid for the whole run and must not be
    // deleted.
    for (const DlgTemplate& t : s_templates) {
        if (t.nId == nId) {
            return &t;
        }
    }
    return nullptr;
}

// The face follows the desktop's GUI font, but the size is fixed at 9 points. Since dialog units
// are derived from the font, a change here rescales every dialog that BuildDialog lays out.
wxFont DialogFont() {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPointSize(9);
    return font;
}

void BuildDialog(wxWindow* pDlg, const DlgTemplate& tmpl, long (*pfnListStyle)(int nId)) {
    // The font has to be set before the first ConvertDialogToPixels, which measures it: a
    // horizontal unit is a quarter of the average character width, a vertical one an eighth of the
    // character height. With characters of 8 by 16 pixels, a button of 50 by 17 units becomes 100
    // by 34 pixels.
    pDlg->SetFont(DialogFont());
    pDlg->SetLabel(tmpl.pszCaption);
    // The template gives the client area, so the title bar and borders come on top of it.
    pDlg->SetClientSize(pDlg->ConvertDialogToPixels(wxSize(tmpl.cx, tmpl.cy)));
    for (std::size_t i = 0; i < tmpl.nControls; ++i) {
        const DlgControl& c = tmpl.pControls[i];
        const wxPoint pos = pDlg->ConvertDialogToPixels(wxPoint(c.x, c.y));
        const wxSize size = pDlg->ConvertDialogToPixels(wxSize(c.cx, c.cy));
        const wxString text(c.pszText);
        // The controls are created as children of pDlg, which deletes them with itself; that is
        // why no pointer is kept. Callers reach them later by number.
        switch (c.kind) {
            case CtlKind::Edit:
                new wxTextCtrl(pDlg, c.nId, text, pos, size);
                break;
            case CtlKind::FramedText:
                new CFramedText(pDlg, c.nId, text, pos, size);
                break;
            case CtlKind::ListBox:
                // Without a callback the list box gets 0, meaning no extra styles.
                new CTextList(pDlg, c.nId, pos, size,
                              pfnListStyle != nullptr ? pfnListStyle(c.nId) : 0);
                break;
            case CtlKind::PushButton:
            case CtlKind::DefPushButton: {
                auto* pButton = new wxButton(pDlg, c.nId, text, pos, size);
                // The default button is the one that Enter presses in the dialog.
                if (c.kind == CtlKind::DefPushButton) {
                    pButton->SetDefault();
                }
                break;
            }
            case CtlKind::GroupBox:
                new wxStaticBox(pDlg, c.nId, text, pos, size);
                break;
            case CtlKind::Text:
                // Without wxST_NO_AUTORESIZE the control would resize to fit each new label. The
                // status lines start out empty and need to keep their template width.
                new wxStaticText(pDlg, c.nId, text, pos, size, wxST_NO_AUTORESIZE);
                break;
            case CtlKind::CheckBox:
                new wxCheckBox(pDlg, c.nId, text, pos, size);
                break;
            case CtlKind::Icon: {
                // Horizontal and vertical units can scale differently, so a square in units may
                // not be square in pixels. The shorter edge makes the icon fit: 20 by 20 units at
                // 7 by 16 pixels per character is 35 by 40, which gives an edge of 35.
                const int nEdge = std::min(size.x, size.y);
                // Here c.nId names the image to load, not the control, which gets an automatic
                // number and cannot be found by IDR_MAINFRAME.
                new wxStaticBitmap(pDlg, wxID_ANY, wxBitmap(LoadResIcon(c.nId, nEdge)), pos, size);
                break;
            }
        }
    }
}

wxString LoadResString(int nId) {
    // A plain search; an unknown number falls through to the empty string.
    for (const ResString& s : s_strings) {
        if (s.nId == nId) {
            return s.pszText;
        }
    }
    return wxString();
}

wxIcon LoadResIcon(int nId, int nEdge) {
    wxIcon icon;
    if (nId != IDR_MAINFRAME) {
        return icon;
    }
    // The picture is compiled in from the XPM, so no image file is needed at run time.
    wxImage image(mainframe_xpm);
    // Scaling is skipped when the width already matches, which keeps the original pixels sharp.
    // Otherwise the image is brought to nEdge by nEdge, so nEdge must be positive.
    if (nEdge != image.GetWidth()) {
        image.Rescale(nEdge, nEdge, wxIMAGE_QUALITY_HIGH);
    }
    icon.CopyFromBitmap(wxBitmap(image));
    return icon;
}
