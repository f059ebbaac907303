// input_dlg.h - the small input dialogs (send, reply, find) on wx: a text field, for some a
// 十六进制 check box, a first button that Enter presses as well, and a status line. What a
// press does is the session's action; the dialog stays open until the action says it is done
// or the operator closes it. The send dialog's other controls report to the request's handler,
// which reads and sets them through IInputControls.
#pragma once

#include <wx/dialog.h>

#include "console_view.h"
#include "input_controller.h"

class wxCheckBox;
class wxTextCtrl;

class CInputDlg : public wxDialog, private IInputControls {
public:
    // The request must outlive the dialog.
    CInputDlg(wxWindow* pParent, const InputRequest& request, InputAction action);
    ~CInputDlg() override;

    // Tells the handler that the dialog ends; once, whatever calls it first.
    void Finish();

    // What the first button and Enter do.
    void Submit();

    wxTextCtrl* TextField() const;
    wxCheckBox* HexCheck() const;  // nullptr in the find dialog
    wxString GetStatus() const;

private:
    // ---- IInputControls
    std::string Text(int nId) const override;
    void SetText(int nId, const std::string& strText) override;
    bool IsChecked(int nId) const override;
    void SetChecked(int nId, bool bChecked) override;
    void SetChoices(int nId, const std::vector<std::string>& entries, int nChosen) override;
    int Choice(int nId) const override;
    using wxDialog::Enable;  // the window's own, beside the controls'
    void Enable(int nId, bool bEnable) override;
    void Focus(int nId) override;
    void FocusSelected(int nId) override;

    void OnGo(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnNotify(wxCommandEvent& event);

    CInputController m_controller;
};
