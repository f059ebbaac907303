// framedtext.h - static text in a sunken frame, drawn by hand because GTK labels have no
// frame of their own. Used as the frame around a list box.
#pragma once

#include <wx/window.h>

class CFramedText : public wxWindow {
public:
    CFramedText(wxWindow* pParent, int nId, const wxString& strText, const wxPoint& pos,
                const wxSize& size);

    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

private:
    void OnPaint(wxPaintEvent& event);
};
