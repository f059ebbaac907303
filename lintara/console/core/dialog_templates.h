// dialog_templates.h - the console's dialogs as plain data (control numbers, rectangles in
// dialog units, styles, texts; the order of the controls is the tab order), and its string
// table. Every front end builds the same dialogs from these.
#pragma once

#include <cstddef>
#include <string>

enum class CtlKind {
    Edit,        // single-line edit
    FramedText,  // static text in a sunken frame (a frame around a list)
    ListBox,     // unsorted list, vertical scroll bar
    PushButton,
    DefPushButton,
    GroupBox,
    Text,      // static text
    CheckBox,  // automatic check box
    Icon,      // static icon; the control's number names the icon resource
    DropList,  // a drop-down list to choose from (no edit); cy is the closed height
};

// Styles beyond what the kind implies.
enum DlgCtlStyle : unsigned {
    kCtlTabStop = 1u << 0,
    kCtlBorder = 1u << 1,
    kCtlAutoHScroll = 1u << 2,  // an edit scrolls horizontally as typed
    kCtlNotify = 1u << 3,       // a list reports clicks and selection changes
    kCtlNoIntegralHeight = 1u << 4,
    kCtlExtendedSel = 1u << 5,  // a list with Shift and Ctrl extending the selection
    kCtlSunken = 1u << 6,       // client edge and dialog frame
    kCtlNoPrefix = 1u << 7,     // '&' in the text is no access key
    kCtlHScroll = 1u << 8,      // a list scrolls horizontally to show its longest line
};

enum DlgStyle : unsigned {
    kDlgCaption = 1u << 0,
    kDlgSysMenu = 1u << 1,
    kDlgMinimizeBox = 1u << 2,
    kDlgModalFrame = 1u << 3,
    kDlgAppWindow = 1u << 4,  // shown in the task bar
    kDlgResizable = 1u << 5,  // a sizing border and a maximise box; the template's size is
                              // the smallest, and the controls follow their ResizeRule
};

// How a control follows a resizable dialog: shares, in percent, of the client area's extra
// width and height. Its left edge moves by nLeft% of the extra width, its right edge by
// (nLeft + nWidth)%; its top by nTop% of the extra height, its bottom by (nTop + nHeight)%.
struct ResizeRule {
    int nLeft, nWidth, nTop, nHeight;
};

// One control: position and size in dialog units; text in UTF-8.
struct DlgControl {
    int nId;
    CtlKind kind;
    const char* pszText;
    int x, y, cx, cy;
    unsigned nStyle;  // DlgCtlStyle bits
};

struct DlgTemplate {
    int nId;
    const char* pszCaption;  // UTF-8
    int cx, cy;              // client size in dialog units
    const DlgControl* pControls;
    std::size_t nControls;
    unsigned nStyle;      // DlgStyle bits
    const char* pszFont;  // the face the dialog units are measured in, and its size
    int nPointSize;
    int nOkId;      // what Enter on the default button and OK give, 0 none
    int nCancelId;  // what Escape and the close box give
    // With kDlgResizable: one rule per control, in the controls' order; else nullptr.
    const ResizeRule* pResize;
};

// The template with number nId, or nullptr.
const DlgTemplate* FindDlgTemplate(int nId);

// String resource nId (UTF-8); empty when there is none.
std::string LoadResString(int nId);
