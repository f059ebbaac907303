// framedtext.cpp - the sunken frame with its caption.
#include "framedtext.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

// Draws a window's label inside a two-pixel sunken edge. The constructor stores the caption as the
// label and leaves the background to the paint handler, so OnPaint has to fill the whole client
// area itself before it draws edge and text.
CFramedText::CFramedText(wxWindow* pParent, int nId, const wxString& strText, const wxPoint& pos,
                         const wxSize& size)
    : wxWindow(pParent, nId, pos, size, wxBORDER_NONE) {
    SetLabel(strText);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CFramedText::OnPaint, this);
}

void CFramedText::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    const int w = size.x;
    const int h = size.y;
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();

    // Sunken edge: a shadow line all round, darker inside on top and left.
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW);
    dc.SetPen(wxPen(shadow));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 0, w, h);
    // A lightness below 100 darkens the colour.
    dc.SetPen(wxPen(shadow.ChangeLightness(75)));
    dc.DrawLine(1, 1, w - 1, 1);
    dc.DrawLine(1, 1, 1, h - 1);

    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    // Keeps a long caption off the edge: at a width of 100, text shows in columns 2 to 97.
    dc.SetClippingRegion(2, 2, w - 4, h - 4);
    dc.DrawText(GetLabel(), 4, 3);
}
