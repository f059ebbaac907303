// aboutdlg.h - the About box (dialog 100).
#pragma once

#include <wx/dialog.h>

class CAboutDlg : public wxDialog {
public:
    explicit CAboutDlg(wxWindow* pParent);
};
