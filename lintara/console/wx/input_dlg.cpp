// input_dlg.cpp - the small input dialogs.
#include "input_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "resource_ids.h"
#include "resource_tables.h"

CInputDlg::CInputDlg(wxWindow* pParent, const InputRequest& request, InputAction action)
    : wxDialog(pParent, request.nTemplate, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_action(std::move(action)) {
    BuildDialog(this, *FindDlgTemplate(request.nTemplate));
    SetTitle(wxString::FromUTF8(request.strCaption.data(), request.strCaption.size()));
    Bind(wxEVT_BUTTON, &CInputDlg::OnGo, this, IDC_INPUT_GO);
    Bind(wxEVT_CHAR_HOOK, &CInputDlg::OnCharHook, this);
    SetEscapeId(wxID_CANCEL);
    if (wxCheckBox* pHex = HexCheck()) {
        pHex->SetValue(request.bHex);
    }
    TextField()->ChangeValue(wxString::FromUTF8(request.strText.data(), request.strText.size()));
    TextField()->SelectAll();
    TextField()->SetFocus();
    CentreOnParent();
}

wxTextCtrl* CInputDlg::TextField() const {
    return static_cast<wxTextCtrl*>(FindWindow(IDC_INPUT_TEXT));
}

wxCheckBox* CInputDlg::HexCheck() const {
    return static_cast<wxCheckBox*>(FindWindow(IDC_INPUT_HEX));
}

wxString CInputDlg::GetStatus() const {
    return static_cast<wxStaticText*>(FindWindow(IDC_INPUT_STATUS))->GetLabel();
}

void CInputDlg::Submit() {
    const wxCheckBox* pHex = HexCheck();
    const wxString strValue = TextField()->GetValue();
    const wxScopedCharBuffer text = strValue.utf8_str();
    const InputOutcome outcome =
        m_action(std::string(text.data(), text.length()), pHex != nullptr && pHex->IsChecked());
    static_cast<wxStaticText*>(FindWindow(IDC_INPUT_STATUS))
        ->SetLabel(wxString::FromUTF8(outcome.strStatus.data(), outcome.strStatus.size()));
    if (outcome.bDone) {
        if (IsModal()) {
            EndModal(wxID_OK);
        } else {
            SetReturnCode(wxID_OK);
            Hide();
        }
    }
}

void CInputDlg::OnGo(wxCommandEvent&) {
    Submit();
}

void CInputDlg::OnCharHook(wxKeyEvent& event) {
    const int nKey = event.GetKeyCode();
    if ((nKey == WXK_RETURN || nKey == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_NONE) {
        // The close button keeps Enter for itself.
        auto* pFocus = dynamic_cast<wxButton*>(FindFocus());
        if (pFocus == nullptr || pFocus->GetId() == IDC_INPUT_GO) {
            Submit();
            return;
        }
    }
    event.Skip();
}
