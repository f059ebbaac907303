// input_dlg.h - the small input dialogs (send, reply, find) on wx: a text field, for some a
// 十六进制 check box, a first button that Enter presses as well, and a status line. What a
// press does is the session's action; the dialog stays open until the action says it is done
// or the operator closes it.
#pragma once

#include <wx/dialog.h>

#include "console_view.h"

class wxCheckBox;
class wxTextCtrl;

class CInputDlg : public wxDialog {
public:
    CInputDlg(wxWindow* pParent, const InputRequest& request, InputAction action);

    // What the first button and Enter do.
    void Submit();

    wxTextCtrl* TextField() const;
    wxCheckBox* HexCheck() const;  // nullptr in the find dialog
    wxString GetStatus() const;

private:
    void OnGo(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    InputAction m_action;
};
