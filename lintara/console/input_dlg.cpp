// input_dlg.cpp - the small input dialogs.
#include "input_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "recv_view.h"
#include "resource_ids.h"
#include "resource_tables.h"

// Builds a small dialog from a template and feeds what the operator enters to an action supplied
// by the caller. The go button and a plain Enter both lead to Submit, which passes on the text and
// the hex state, shows the returned status and ends the dialog with OK only when the action sets
// its flag. The controls are looked up by id, so BuildDialog must run before anything that uses
// them. ReadBytes and ShowBytes convert between field text and bytes for the callers.
CInputDlg::CInputDlg(wxWindow* pParent, int nTemplate, const wxString& strCaption, Action action)
    : wxDialog(pParent, nTemplate, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_action(std::move(action)) {
    BuildDialog(this, *FindDlgTemplate(nTemplate));
    SetTitle(strCaption);
    Bind(wxEVT_BUTTON, &CInputDlg::OnGo, this, IDC_INPUT_GO);
    Bind(wxEVT_CHAR_HOOK, &CInputDlg::OnCharHook, this);
    SetEscapeId(wxID_CANCEL);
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
    bool bDone = false;
    const wxCheckBox* pHex = HexCheck();
    const wxString strStatus =
        m_action(TextField()->GetValue(), pHex != nullptr && pHex->IsChecked(), bDone);
    // Set before the dialog may end, so GetStatus still gives the last result after a close.
    static_cast<wxStaticText*>(FindWindow(IDC_INPUT_STATUS))->SetLabel(strStatus);
    if (bDone) {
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

// The limit counts bytes, not characters: at three UTF-8 bytes each, 5461 Chinese characters
// (16383 bytes) pass and 5462 do not. On a false return bytes is untouched after a hex error, but
// holds the refused content when it was too long.
bool CInputDlg::ReadBytes(const wxString& strText, bool bHex, std::string& bytes,
                          wxString& strStatus) {
    const std::wstring text = strText.ToStdWstring();
    if (bHex) {
        const HexResult hex = ParseHex(text);
        if (hex.error == HexResult::kNotHex) {
            strStatus = wxString::Format(L"十六进制有误：第 %zu 个字符不是十六进制数字", hex.nAt);
            return false;
        }
        if (hex.error == HexResult::kHalfByte) {
            strStatus = wxString::Format(L"十六进制有误：第 %zu 个字符起的字节只有一位", hex.nAt);
            return false;
        }
        bytes = hex.bytes;
    } else {
        bytes = ToUtf8(text);
    }
    if (bytes.empty()) {
        strStatus = L"内容为空";
        return false;
    }
    // A send waits until the peer has taken every byte, and the dialog waits with it.
    if (bytes.size() > kMaxBytes) {
        strStatus = wxString::Format(L"内容太长：最多 %zu 字节", kMaxBytes);
        return false;
    }
    return true;
}

void CInputDlg::ShowBytes(const std::string& bytes) {
    const bool bText = IsPlainText(bytes);
    if (wxCheckBox* pHex = HexCheck()) {
        // Box and text form are set together, so that a later Submit reads the text in the form it
        // was written in.
        pHex->SetValue(!bText);
    }
    TextField()->ChangeValue(bText ? wxString::FromUTF8(bytes.data(), bytes.size())
                                   : wxString(HexBytes(bytes)));
    TextField()->SelectAll();
}
