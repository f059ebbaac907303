// input_dlg.cpp - the small input dialogs.
#include "input_dlg.h"

#include "wx_text.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>

#include "resource_ids.h"
#include "resource_tables.h"

CInputDlg::CInputDlg(wxWindow* pParent, const InputRequest& request, InputAction action)
    : wxDialog(pParent, request.nTemplate, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_controller(request, std::move(action)) {
    BuildDialog(this, *FindDlgTemplate(request.nTemplate));
    SetTitle(wxString::FromUTF8(request.strCaption.data(), request.strCaption.size()));
    Bind(wxEVT_BUTTON, &CInputDlg::OnGo, this, IDC_INPUT_GO);
    Bind(wxEVT_CHAR_HOOK, &CInputDlg::OnCharHook, this);
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_CHECKBOX, &CInputDlg::OnNotify, this);
    Bind(wxEVT_CHOICE, &CInputDlg::OnNotify, this);
    Bind(wxEVT_BUTTON, &CInputDlg::OnNotify, this, IDC_INPUT_REPEAT);
    Bind(wxEVT_BUTTON, &CInputDlg::OnNotify, this, IDC_INPUT_FILE);
    m_controller.Open(*this);
    CentreOnParent();
}

CInputDlg::~CInputDlg() {
    Finish();
}

void CInputDlg::Finish() {
    m_controller.Close();
}

void CInputDlg::OnNotify(wxCommandEvent& event) {
    if (!m_controller.Control(event.GetId())) {
        event.Skip();
    }
}

// ---------------------------------------------------------------------------------------------
// The controls, for the handler

std::string CInputDlg::Text(int nId) const {
    const wxWindow* pWindow = FindWindow(nId);
    if (const auto* pEdit = dynamic_cast<const wxTextCtrl*>(pWindow)) {
        return Utf8(pEdit->GetValue());
    }
    // For a control that is not a text field this is its label; an unknown id gives an empty
    // string.
    return pWindow != nullptr ? Utf8(pWindow->GetLabel()) : std::string();
}

void CInputDlg::SetText(int nId, const std::string& strText) {
    wxWindow* pWindow = FindWindow(nId);
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pWindow)) {
        pEdit->ChangeValue(FromUtf8(strText));
    } else if (pWindow != nullptr && pWindow->GetLabel() != FromUtf8(strText)) {
        pWindow->SetLabel(FromUtf8(strText));
    }
}

bool CInputDlg::IsChecked(int nId) const {
    const auto* pCheck = dynamic_cast<const wxCheckBox*>(FindWindow(nId));
    return pCheck != nullptr && pCheck->IsChecked();
}

void CInputDlg::SetChecked(int nId, bool bChecked) {
    if (auto* pCheck = dynamic_cast<wxCheckBox*>(FindWindow(nId))) {
        pCheck->SetValue(bChecked);
    }
}

void CInputDlg::SetChoices(int nId, const std::vector<std::string>& entries, int nChosen) {
    auto* pChoice = dynamic_cast<wxChoice*>(FindWindow(nId));
    if (pChoice == nullptr) {
        return;
    }
    wxArrayString items;
    for (const std::string& str : entries) {
        items.Add(FromUtf8(str));
    }
    pChoice->Set(items);
    // An index outside the list leaves nothing chosen: with 3 entries, 0 to 2 select, while -1 and
    // 3 become wxNOT_FOUND.
    pChoice->SetSelection(nChosen >= 0 && nChosen < static_cast<int>(entries.size()) ? nChosen
                                                                                     : wxNOT_FOUND);
}

int CInputDlg::Choice(int nId) const {
    const auto* pChoice = dynamic_cast<const wxChoice*>(FindWindow(nId));
    // A missing control gives -1, the same value wxNOT_FOUND has when nothing is chosen, so
    // callers cannot tell the two apart.
    return pChoice != nullptr ? pChoice->GetSelection() : -1;
}

void CInputDlg::Enable(int nId, bool bEnable) {
    if (wxWindow* pWindow = FindWindow(nId)) {
        pWindow->Enable(bEnable);
    }
}

void CInputDlg::Focus(int nId) {
    wxWindow* pWindow = FindWindow(nId);
    if (pWindow == nullptr) {
        return;
    }
    pWindow->SetFocus();
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pWindow)) {
        // Puts the caret after the existing text, so that typing continues it.
        pEdit->SetInsertionPointEnd();
    }
}

void CInputDlg::FocusSelected(int nId) {
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(FindWindow(nId))) {
        pEdit->SelectAll();
        pEdit->SetFocus();
    }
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
    if (m_controller.Press()) {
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
        // Enter submits when focus is on the go button or on something that is not a button.
        // Returning without Skip consumes the key, so it cannot also press the focused button and
        // submit twice.
        if (pFocus == nullptr || pFocus->GetId() == IDC_INPUT_GO) {
            Submit();
            return;
        }
    }
    // Passes on the other keys, Escape among them, which the dialog needs for its cancel id.
    event.Skip();
}
