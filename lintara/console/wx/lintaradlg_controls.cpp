// lintaradlg_controls.cpp - the server dialog on wx as the session's controls: buttons, the check
// box, edits and static texts by number, the focus, the reply tip, the dialog's size.
#include "lintaradlg.h"

#include "wx_text.h"

#include <wx/checkbox.h>
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

void CLintaraDlg::EnableButton(int nId, bool bEnable) {
    FindWindow(nId)->Enable(bEnable);
}

bool CLintaraDlg::HasFocus(int nId) const {
    const wxWindow* pFocus = FindFocus();
    return pFocus != nullptr && pFocus == FindWindow(nId);
}

void CLintaraDlg::FocusNextControl() {
    if (wxWindow* pFocus = FindFocus()) {
        pFocus->Navigate(wxNavigationKeyEvent::IsForward);
    }
}

bool CLintaraDlg::IsChecked(int nId) const {
    const auto* pCheck = dynamic_cast<const wxCheckBox*>(FindWindow(nId));
    return pCheck != nullptr && pCheck->IsChecked();
}

std::string CLintaraDlg::ControlText(int nId) const {
    const auto* pEdit = dynamic_cast<const wxTextCtrl*>(FindWindow(nId));
    return pEdit != nullptr ? Utf8(pEdit->GetValue()) : std::string();
}

void CLintaraDlg::SetControlText(int nId, const std::string& strText) {
    wxWindow* pWindow = FindWindow(nId);
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pWindow)) {
        pEdit->ChangeValue(FromUtf8(strText));
    } else if (auto* pText = dynamic_cast<wxStaticText*>(pWindow)) {
        pText->SetLabelText(FromUtf8(strText));
    }
}

void CLintaraDlg::SetChecked(int nId, bool bChecked) {
    if (auto* pCheck = dynamic_cast<wxCheckBox*>(FindWindow(nId))) {
        pCheck->SetValue(bChecked);
    }
}

DialogSize CLintaraDlg::ClientArea() const {
    const wxSize size = GetClientSize();
    return {size.x, size.y};
}

void CLintaraDlg::ResizeClientArea(DialogSize size) {
    SetClientSize(wxSize(std::max(size.cx, m_sizeTemplate.x), std::max(size.cy, m_sizeTemplate.y)));
    Centre();
}

DialogSize CLintaraDlg::LargestClientArea() const {
    const int nDisplay = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(nDisplay != wxNOT_FOUND ? nDisplay : 0).GetClientArea();
    const wxSize frame = GetSize() - GetClientSize();
    return {area.width - frame.x, area.height - frame.y};
}

void CLintaraDlg::FocusControl(int nId) {
    wxWindow* pWindow = FindWindow(nId);
    pWindow->SetFocus();
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pWindow)) {
        pEdit->SelectAll();
    }
}

void CLintaraDlg::SetReplyTip(const std::string& strTip) {
    AutoReplyCheck()->SetToolTip(FromUtf8(strTip));
}
