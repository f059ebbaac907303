// aboutdlg.cpp - the About box: the application icon, the version line and OK.
#include "aboutdlg.h"

#include "resource_ids.h"
#include "resource_tables.h"

CAboutDlg::CAboutDlg(wxWindow* pParent)
    : wxDialog(pParent, IDD_ABOUTBOX, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    BuildDialog(this, *FindDlgTemplate(IDD_ABOUTBOX));
    SetAffirmativeId(wxID_OK);
    if (wxWindow* pOk = FindWindow(wxID_OK)) {
        pOk->SetFocus();
    }
    CentreOnParent();
}
