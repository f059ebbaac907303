// recvlist.cpp - the receive list.
#include "recvlist.h"

#include <wx/dc.h>
#include <wx/settings.h>

// Keeps the rows as one growing text buffer with start offsets, and lets wxVListBox ask for the
// rows it needs to paint. Append changes only this storage; Flush then gives the base class the
// new count, and OnDrawItem fetches its text through GetRow. Rows share one height, measured from
// the font at construction.
CRecvList::CRecvList(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size)
    : wxVListBox(pParent, nId, pos, size, wxBORDER_THEME | wxVSCROLL) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    m_nRowHeight = GetCharHeight() + 2;
}

void CRecvList::Append(const wxString& strLine) {
    m_offsets.push_back(m_text.size());
    const wxScopedCharBuffer utf8 = strLine.utf8_str();
    m_text.append(utf8.data(), utf8.length());
}

void CRecvList::Flush() {
    if (IsDirty()) {
        SetItemCount(m_offsets.size());
    }
}

void CRecvList::Clear() {
    m_text.clear();
    // clear() alone would keep the capacity of a long list allocated.
    m_text.shrink_to_fit();
    m_offsets.clear();
    m_offsets.shrink_to_fit();
    wxVListBox::Clear();  // not virtual: callers hold a CRecvList
}

wxString CRecvList::GetRow(std::size_t n) const {
    if (n >= m_offsets.size()) {
        return wxString();
    }
    const std::uint64_t nBegin = m_offsets[n];
    // The last row has no following offset, so it ends where the text ends.
    const std::uint64_t nEnd = n + 1 < m_offsets.size() ? m_offsets[n + 1] : m_text.size();
    return wxString::FromUTF8(m_text.data() + nBegin, nEnd - nBegin);
}

void CRecvList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsSelected(n)
                             ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                             : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    dc.DrawText(GetRow(n), rect.x + 2, rect.y + 1);
}

wxCoord CRecvList::OnMeasureItem(size_t) const { return m_nRowHeight; }
