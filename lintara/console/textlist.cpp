// textlist.cpp - the list boxes.
#include "textlist.h"

#include <wx/dc.h>
#include <wx/settings.h>

CTextList::CTextList(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size)
    // The themed border of a scrolled window draws nothing under GTK: a plain line, as the
    // list box has.
    : wxVListBox(pParent, nId, pos, size, wxBORDER_SIMPLE | wxVSCROLL) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    m_nRowHeight = GetCharHeight() + 2;
}

void CTextList::Append(const wxString& strLine) {
    m_offsets.push_back(m_text.size());
    const wxScopedCharBuffer utf8 = strLine.utf8_str();
    m_text.append(utf8.data(), utf8.length());
}

void CTextList::Flush() {
    if (IsDirty()) {
        SetItemCount(m_offsets.size());
        // While the rows fit without a scroll bar the new count alone repaints nothing.
        RefreshAll();
    }
}

void CTextList::Delete(std::size_t n) {
    if (n >= m_offsets.size()) {
        return;
    }
    const std::string_view row = Row(n);
    const std::uint64_t nBegin = m_offsets[n];
    m_text.erase(nBegin, row.size());
    m_offsets.erase(m_offsets.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = n; i < m_offsets.size(); ++i) {
        m_offsets[i] -= row.size();
    }
    const int nSel = GetSelection();
    SetItemCount(m_offsets.size());
    // The selection stays on the row it was on; the removed row takes it away.
    if (nSel != wxNOT_FOUND && static_cast<std::size_t>(nSel) > n) {
        SetSelection(nSel - 1);
    } else if (nSel != wxNOT_FOUND && static_cast<std::size_t>(nSel) == n) {
        SetSelection(wxNOT_FOUND);
    }
    Refresh();
}

void CTextList::Clear() {
    m_text.clear();
    m_text.shrink_to_fit();
    m_offsets.clear();
    m_offsets.shrink_to_fit();
    wxVListBox::Clear();  // not virtual: callers hold a CTextList
    RefreshAll();
}

std::string_view CTextList::Row(std::size_t n) const {
    const std::uint64_t nBegin = m_offsets[n];
    const std::uint64_t nEnd = n + 1 < m_offsets.size() ? m_offsets[n + 1] : m_text.size();
    return std::string_view(m_text).substr(nBegin, nEnd - nBegin);
}

wxString CTextList::GetString(std::size_t n) const {
    if (n >= m_offsets.size()) {
        return wxString();
    }
    const std::string_view row = Row(n);
    return wxString::FromUTF8(row.data(), row.size());
}

int CTextList::FindString(const wxString& strText) const {
    const wxScopedCharBuffer utf8 = strText.utf8_str();
    const std::string_view wanted(utf8.data(), utf8.length());
    for (std::size_t i = 0; i < m_offsets.size(); ++i) {
        if (Row(i) == wanted) {
            return static_cast<int>(i);
        }
    }
    return wxNOT_FOUND;
}

void CTextList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                       : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    // One row is one line of text: a chunk's line breaks and other control characters would
    // make the drawing spill over the rows below, so they are drawn as blanks.
    wxString strRow = GetString(n);
    for (auto it = strRow.begin(); it != strRow.end(); ++it) {
        if (*it < wxUniChar(0x20) || *it == wxUniChar(0x7F)) {
            *it = wxUniChar(' ');
        }
    }
    dc.DrawText(strRow, rect.x + 2, rect.y + 1);
}

wxCoord CTextList::OnMeasureItem(size_t) const {
    return m_nRowHeight;
}
