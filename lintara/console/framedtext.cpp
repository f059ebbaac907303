// framedtext.cpp - the sunken frame with its caption.
#include "framedtext.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

// Draws a caption inside a sunken frame, entirely by its own painting. The constructor keeps the
// caption as the window's label, selects the paint-only background style and binds the paint
// handler. OnPaint then fills the area with the parent's background colour, which has to come
// first, and adds two nested edges and the clipped label.
CFramedText::CFramedText(wxWindow* pParent, int nId, const wxString& strText,
                         const wxPoint& pos, const wxSize& size)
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

    // Two-pixel sunken edge: shadow on top and left, light at bottom and right.
    auto edge = [&](int inset, const wxColour& dark, const wxColour& light) {
        dc.SetPen(wxPen(dark));
        dc.DrawLine(inset, inset, w - inset - 1, inset);
        dc.DrawLine(inset, inset, inset, h - inset - 1);
        dc.SetPen(wxPen(light));
        // In wx a line leaves out its end point. With w = 100, h = 20 and inset 0, the dark top
        // line covers x 0 to 98 and this one 0 to 99, so the light colour owns the corners where
        // both meet.
        dc.DrawLine(inset, h - inset - 1, w - inset, h - inset - 1);
        dc.DrawLine(w - inset - 1, inset, w - inset - 1, h - inset - 1);
    };
    edge(0, wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW),
         wxSystemSettings::GetColour(wxSYS_COLOUR_3DHIGHLIGHT));
    edge(1, wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW),
         wxSystemSettings::GetColour(wxSYS_COLOUR_3DLIGHT));

    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    dc.SetClippingRegion(2, 2, w - 4, h - 4);
    dc.DrawText(GetLabel(), 4, 3);
}
