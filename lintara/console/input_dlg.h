// input_dlg.h - the small input dialogs (send, reply, find): a text field, for some a
// 十六进制 check box, a first button that Enter presses as well, and a status line. The
// dialog stays open until its action says it is done or the operator closes it.
#pragma once

#include <wx/dialog.h>

#include <cstddef>
#include <functional>
#include <string>

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

class CInputDlg : public wxDialog {
public:
    // The action gets the field's text and the check box's state; it returns the status line
    // and sets bDone to end the dialog with OK.
    using Action = std::function<wxString(const wxString& strText, bool bHex, bool& bDone)>;

    CInputDlg(wxWindow* pParent, int nTemplate, const wxString& strCaption, Action action);

    // What the first button and Enter do.
    void Submit();

    wxTextCtrl* TextField() const;
    wxCheckBox* HexCheck() const;  // nullptr in the find dialog
    wxString GetStatus() const;

    static constexpr std::size_t kMaxBytes = 16384;

    // The field's bytes: its text as UTF-8, or the hex pairs it spells. False with the
    // status text when there are none, too many or the hex does not parse.
    static bool ReadBytes(const wxString& strText, bool bHex, std::string& bytes,
                          wxString& strStatus);
    // The bytes as the field shows them: text when they are plain text, else hex.
    void ShowBytes(const std::string& bytes);

private:
    void OnGo(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    Action m_action;
};
