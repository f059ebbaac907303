// resource_tables.h - the console's resources: dialog templates as control tables, the string
// table and the application icon.
#pragma once

#include <wx/icon.h>
#include <wx/string.h>

#include <cstddef>

class wxWindow;

enum class CtlKind {
    Edit,        // single-line edit, scrolls horizontally as typed
    FramedText,  // static text in a sunken frame (a frame around a list)
    ListBox,     // unsorted, single selection, vertical scroll bar
    PushButton,
    DefPushButton,
    GroupBox,
    Text,      // static text
    CheckBox,  // automatic check box
    Icon,      // static icon
};

// One control of a dialog template: positions and sizes in dialog units.
struct DlgControl {
    int nId;
    CtlKind kind;
    const wchar_t* pszText;
    int x, y, cx, cy;
};

struct DlgTemplate {
    int nId;
    const wchar_t* pszCaption;
    int cx, cy;  // client size in dialog units
    const DlgControl* pControls;
    std::size_t nControls;
};

// The template with number nId, or nullptr.
const DlgTemplate* FindDlgTemplate(int nId);

// Sets the dialog font (it decides the dialog-unit scale), sizes the dialog and creates its
// controls in template order, which is the tab order. pfnListStyle, when given, adds window
// styles to the list box with the number it is called with.
void BuildDialog(wxWindow* pDlg, const DlgTemplate& tmpl, long (*pfnListStyle)(int nId) = nullptr);

// The font every dialog of the program uses.
wxFont DialogFont();

// String resource nId; empty when there is none.
wxString LoadResString(int nId);

// Icon resource nId at the given edge length in pixels; an invalid icon when there is none.
wxIcon LoadResIcon(int nId, int nEdge = 32);
