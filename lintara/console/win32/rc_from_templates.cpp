// rc_from_templates.cpp - writes the dialogs and the string table of the console's templates as
// a resource script, so that the Windows dialogs are the core's templates themselves. It needs
// nothing of Windows: the build compiles and runs it on the host. rc_from_templates OUT.rc
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "dialog_templates.h"
#include "link_ids.h"
#include "resource_ids.h"

namespace {

// Turns the console's dialog templates into a resource script: one DIALOGEX block per dialog, then
// a string table. main opens the output and calls WriteDialog for each dialog, which prints the
// header statements and has WriteControl print one CONTROL line per control. Quoted and Flags
// build the text that goes into those lines. Controls are written in template order, and that
// order is also the tab order of the finished dialog.
std::string Quoted(const char* psz) {
    std::string out = "\"";
    for (const char* p = psz; *p != '\0'; ++p) {
        // A quote inside a resource string is written twice, so a"b comes out as "a""b".
        // Backslashes pass unchanged and are left for the resource compiler to interpret.
        out += *p == '"' ? std::string("\"\"") : std::string(1, *p);
    }
    return out + "\"";
}

// Joins the names whose condition holds: ES_LEFT on, WS_BORDER off and WS_TABSTOP on give "ES_LEFT
// | WS_TABSTOP". With none on it gives "0", because the style field of the statement must not be
// empty.
std::string Flags(std::initializer_list<std::pair<bool, const char*>> flags) {
    std::string out;
    for (const auto& [bOn, pszName] : flags) {
        if (bOn) {
            out += (out.empty() ? "" : " | ") + std::string(pszName);
        }
    }
    return out.empty() ? "0" : out;
}

// The window class, styles and extended styles of a control. The lists are owner-data: the
// front end draws each entry from the core's rows.
void WriteControl(std::FILE* f, const DlgControl& c) {
    const bool bTab = (c.nStyle & kCtlTabStop) != 0;
    const char* pszClass = "Static";
    std::string style, exStyle = "0";
    std::string text = Quoted(c.pszText);
    int nId = c.nId;
    switch (c.kind) {
        case CtlKind::Edit:
            pszClass = "Edit";
            style = Flags({{true, "ES_LEFT"},
                           {(c.nStyle & kCtlAutoHScroll) != 0, "ES_AUTOHSCROLL"},
                           {(c.nStyle & kCtlBorder) != 0, "WS_BORDER"},
                           {bTab, "WS_TABSTOP"}});
            break;
        case CtlKind::FramedText:
            style = "SS_LEFT";
            break;
        case CtlKind::ListBox:
            pszClass = "ListBox";
            style = Flags({{true, "LBS_NODATA | LBS_OWNERDRAWFIXED | WS_VSCROLL"},
                           {(c.nStyle & kCtlHScroll) != 0, "WS_HSCROLL"},
                           {(c.nStyle & kCtlNotify) != 0, "LBS_NOTIFY"},
                           {(c.nStyle & kCtlNoIntegralHeight) != 0, "LBS_NOINTEGRALHEIGHT"},
                           {(c.nStyle & kCtlExtendedSel) != 0, "LBS_EXTENDEDSEL"},
                           {(c.nStyle & kCtlBorder) != 0, "WS_BORDER"},
                           {bTab, "WS_TABSTOP"}});
            break;
        case CtlKind::PushButton:
        case CtlKind::DefPushButton:
            pszClass = "Button";
            style = Flags({{c.kind == CtlKind::PushButton, "BS_PUSHBUTTON"},
                           {c.kind == CtlKind::DefPushButton, "BS_DEFPUSHBUTTON"},
                           {bTab, "WS_TABSTOP"}});
            break;
        case CtlKind::GroupBox:
            pszClass = "Button";
            style = "BS_GROUPBOX";
            break;
        case CtlKind::Text:
            style = Flags({{true, "SS_LEFT"}, {(c.nStyle & kCtlNoPrefix) != 0, "SS_NOPREFIX"}});
            break;
        case CtlKind::CheckBox:
            pszClass = "Button";
            style = Flags({{true, "BS_AUTOCHECKBOX"}, {bTab, "WS_TABSTOP"}});
            break;
        case CtlKind::DropList:
            // A combo box's height in a template is its height when dropped down.
            pszClass = "ComboBox";
            style = Flags({{true, "CBS_DROPDOWNLIST | WS_VSCROLL"}, {bTab, "WS_TABSTOP"}});
            break;
        case CtlKind::Icon:
            // The number names the icon; the control has none.
            style = "SS_ICON";
            text = std::to_string(c.nId);
            nId = IDC_STATIC;
            break;
    }
    if ((c.nStyle & kCtlSunken) != 0) {
        exStyle = "WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME";
    }
    const int cy = c.kind == CtlKind::DropList ? c.cy * 8 : c.cy;
    std::fprintf(f, "    CONTROL %s, %d, \"%s\", %s, %d, %d, %d, %d, %s\n", text.c_str(), nId,
                 pszClass, style.c_str(), c.x, c.y, c.cx, cy, exStyle.c_str());
}

void WriteDialog(std::FILE* f, const DlgTemplate& t) {
    const std::string style =
        Flags({{true, "DS_SHELLFONT | DS_MODALFRAME | WS_POPUP"},
               {(t.nStyle & kDlgCaption) != 0, "WS_CAPTION"},
               {(t.nStyle & kDlgSysMenu) != 0, "WS_SYSMENU"},
               {(t.nStyle & kDlgMinimizeBox) != 0, "WS_MINIMIZEBOX"},
               {(t.nStyle & kDlgResizable) != 0, "WS_THICKFRAME | WS_MAXIMIZEBOX"}});
    std::fprintf(f, "\n%d DIALOGEX 0, 0, %d, %d\n", t.nId, t.cx, t.cy);
    std::fprintf(f, "STYLE %s\n", style.c_str());
    if ((t.nStyle & kDlgAppWindow) != 0) {
        std::fprintf(f, "EXSTYLE WS_EX_APPWINDOW\n");
    }
    std::fprintf(f, "CAPTION %s\n", Quoted(t.pszCaption).c_str());
    std::fprintf(f, "FONT %d, %s, 0, 0, 0x1\n", t.nPointSize, Quoted(t.pszFont).c_str());
    std::fprintf(f, "BEGIN\n");
    for (std::size_t i = 0; i < t.nControls; ++i) {
        WriteControl(f, t.pControls[i]);
    }
    std::fprintf(f, "END\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: rc_from_templates OUT.rc\n");
        return 64;
    }
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "rc_from_templates: cannot write %s\n", argv[1]);
        return 1;
    }
    std::fprintf(f,
                 "// dialogs.rc - written by rc_from_templates from the console's templates.\n"
                 "#pragma code_page(65001)\n#include <windows.h>\n\n"
                 "LANGUAGE LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED\n");
    for (int nId : {IDD_ABOUTBOX, IDD_LINTARA_DIALOG, IDD_SEND, IDD_REPLY, IDD_FIND, IDD_TCP_CLIENT,
                    IDD_UDP}) {
        WriteDialog(f, *FindDlgTemplate(nId));
    }
    std::fprintf(f, "\nSTRINGTABLE\nBEGIN\n    %d, %s\nEND\n", IDS_ABOUTBOX,
                 Quoted(LoadResString(IDS_ABOUTBOX).c_str()).c_str());
    return std::fclose(f) == 0 ? 0 : 1;
}
