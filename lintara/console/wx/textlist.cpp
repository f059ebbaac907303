// textlist.cpp - the list boxes.
#include "textlist.h"

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/time.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>

#include "list_policy.h"

CTextList::CTextList(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size,
                     long nStyle, bool bHScroll)
    // The themed border of a scrolled window draws nothing under GTK: a plain line, as the
    // list box has.
    : wxVListBox(pParent, nId, pos, size,
                 wxBORDER_SIMPLE | wxVSCROLL | (bHScroll ? wxHSCROLL : 0) | nStyle),
      m_bHScroll(bHScroll) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    m_nRowHeight = GetCharHeight() + 2;
    if (m_bHScroll) {
        // The vertical scrolling takes the events of its own orientation only.
        Bind(wxEVT_SCROLLWIN_TOP, &CTextList::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_BOTTOM, &CTextList::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_LINEUP, &CTextList::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_LINEDOWN, &CTextList::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_PAGEUP, &CTextList::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_PAGEDOWN, &CTextList::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_THUMBTRACK, &CTextList::OnScrollWin, this);
        Bind(wxEVT_SCROLLWIN_THUMBRELEASE, &CTextList::OnScrollWin, this);
        UpdateHScroll();
    }
    Bind(wxEVT_SIZE, &CTextList::OnSize, this);
    Bind(wxEVT_PAINT, &CTextList::OnPaintShown, this);
}

void CTextList::Attach(const CRowStore* pRows, CRowStore* pEditable) {
    m_pRows = pRows;
    m_pEditable = pEditable;
    Reset();
}

void CTextList::SetLimits(std::size_t nMaxRows, std::size_t nMaxBytes) {
    if (m_pEditable != nullptr) {
        m_pEditable->SetLimits(nMaxRows, nMaxBytes);
        m_bDirty = true;
    }
}

void CTextList::Append(const wxString& strLine) {
    if (m_pEditable != nullptr) {
        const wxScopedCharBuffer utf8 = strLine.utf8_str();
        m_pEditable->Append(std::string_view(utf8.data(), utf8.length()));
        m_bDirty = true;
    }
}

void CTextList::Clear() {
    if (m_pEditable != nullptr) {
        m_pEditable->Clear();
    }
    Reset();
}

void CTextList::Reset() {
    m_drops.Reset();
    m_bDirty = false;
    m_bFollowEnd = false;
    if (m_bHScroll) {
        m_nWidest = 0;
        m_nWidestSum = 0;
        m_nHScroll = 0;
        UpdateHScroll();
    }
    wxVListBox::Clear();  // not virtual: callers hold a CTextList
    SetItemCount(GetCount());
    RefreshAll();
}

void CTextList::Flush() {
    if (!m_bDirty) {
        return;
    }
    m_bDirty = false;
    const std::size_t nCount = GetCount();
    if (const std::optional<EntryShift> shift = m_drops.Update(GetDroppedCount())) {
        ShiftAfterDrop(*shift);
    } else {
        SetItemCount(nCount);
    }
    if (m_bFollowEnd && nCount > 0) {
        // Scrolling stops where the last row is in view whole.
        ScrollToRow(nCount - 1);
    }
    m_bFollowEnd = false;
    m_bEndShown = LastRowInView();
    // While the rows fit without a scroll bar the new count alone repaints nothing.
    RefreshAll();
    // A flood keeps the event loop busy: the toolkit's own paint then comes late or not at
    // all, so the list is painted here once a frame has gone by since its last paint.
    if (wxGetLocalTimeMillis() - m_lastPaint >= kFrameMs) {
        Update();
    }
}

bool CTextList::LastRowInView() const {
    return LastEntryInView({GetItemCount(), GetVisibleRowsBegin(), WholeRows(), false});
}

std::size_t CTextList::WholeRows() const {
    return m_nRowHeight > 0
               ? static_cast<std::size_t>(std::max(GetClientSize().y, 0) / m_nRowHeight)
               : 0;
}

bool CTextList::HasSelectedEntry() const {
    return HasMultipleSelection() ? GetSelectedCount() > 0
                                  : wxVListBox::GetSelection() != wxNOT_FOUND;
}

void CTextList::UpdateHScroll() {
    m_bHScrollDue = false;
    const int nPage = std::max(GetClientSize().x, 1);
    const int nRange = m_nWidest + 4;
    m_nHScroll = std::clamp(m_nHScroll, 0, std::max(nRange - nPage, 0));
    // Nothing to scroll: an empty bar (a range below the page would draw GTK's hint that
    // more lies to the right).
    if (nRange <= nPage) {
        SetScrollbar(wxHORIZONTAL, 0, 0, 0);
        return;
    }
    SetScrollbar(wxHORIZONTAL, m_nHScroll, nPage, nRange);
}

void CTextList::OnSize(wxSizeEvent& event) {
    if (m_bHScroll) {
        UpdateHScroll();
    }
    // A list that showed its end shows it still: the horizontal scroll bar coming, or the
    // dialog growing shorter, would otherwise leave the newest rows below the view.
    if (m_bEndShown && !LastRowInView() && GetItemCount() > 0) {
        ScrollToRow(GetItemCount() - 1);
    }
    event.Skip();
}

void CTextList::OnPaintShown(wxPaintEvent& event) {
    m_lastPaint = wxGetLocalTimeMillis();
    // What the operator sees, whether scrolled there or led there by new rows.
    m_bEndShown = LastRowInView();
    event.Skip();
}

void CTextList::OnScrollWin(wxScrollWinEvent& event) {
    if (event.GetOrientation() != wxHORIZONTAL) {
        event.Skip();
        return;
    }
    const int nPage = std::max(GetClientSize().x, 1);
    const int nLine = std::max(GetCharWidth() * 4, 1);
    const wxEventType type = event.GetEventType();
    int nPos = m_nHScroll;
    if (type == wxEVT_SCROLLWIN_TOP) {
        nPos = 0;
    } else if (type == wxEVT_SCROLLWIN_BOTTOM) {
        nPos = m_nWidest;
    } else if (type == wxEVT_SCROLLWIN_LINEUP) {
        nPos -= nLine;
    } else if (type == wxEVT_SCROLLWIN_LINEDOWN) {
        nPos += nLine;
    } else if (type == wxEVT_SCROLLWIN_PAGEUP) {
        nPos -= nPage;
    } else if (type == wxEVT_SCROLLWIN_PAGEDOWN) {
        nPos += nPage;
    } else {
        nPos = event.GetPosition();
    }
    m_nHScroll = nPos;
    UpdateHScroll();
    Refresh();
}

void CTextList::ShiftAfterDrop(const EntryShift& shift) {
    // The selection and the first visible entry stay on the rows they were on.
    const auto shifted = [&](int nEntry) -> int {
        if (nEntry == wxNOT_FOUND) {
            return wxNOT_FOUND;
        }
        const std::optional<std::size_t> to = shift(static_cast<std::size_t>(nEntry));
        return to ? static_cast<int>(*to) : wxNOT_FOUND;
    };
    const int nTop = shifted(static_cast<int>(GetVisibleRowsBegin()));
    if (!HasMultipleSelection()) {
        const int nSel = shifted(GetSelection());
        SetItemCount(GetCount());
        SetSelection(nSel);
    } else {
        // Kept as ranges, which is what a selection usually is.
        std::vector<std::pair<int, int>> ranges;
        int nCurrent = wxNOT_FOUND;  // kept only on a selected entry
        if (GetSelectedCount() > 0) {
            unsigned long cookie = 0;
            for (int n = GetFirstSelected(cookie); n != wxNOT_FOUND; n = GetNextSelected(cookie)) {
                const int s = shifted(n);
                if (s == wxNOT_FOUND) {
                    continue;
                }
                if (IsCurrent(static_cast<std::size_t>(n))) {
                    nCurrent = s;
                }
                if (!ranges.empty() && ranges.back().second + 1 == s) {
                    ranges.back().second = s;
                } else if (ranges.empty() || ranges.back().second < s) {
                    ranges.emplace_back(s, s);
                }
            }
        }
        DeselectAll();
        SetItemCount(GetCount());
        for (const auto& [nFrom, nTo] : ranges) {
            SelectRange(static_cast<std::size_t>(nFrom), static_cast<std::size_t>(nTo));
        }
        DoSetCurrent(nCurrent);
    }
    ScrollToRow(nTop == wxNOT_FOUND ? 0 : static_cast<std::size_t>(nTop));
}

int CTextList::GetSelection() const {
    if (!HasMultipleSelection()) {
        return wxVListBox::GetSelection();
    }
    if (GetSelectedCount() == 0) {
        return wxNOT_FOUND;
    }
    unsigned long cookie = 0;
    const int nFirst = GetFirstSelected(cookie);
    for (int n = nFirst; n != wxNOT_FOUND; n = GetNextSelected(cookie)) {
        if (IsCurrent(static_cast<std::size_t>(n))) {
            return n;
        }
    }
    return nFirst;
}

std::vector<std::size_t> CTextList::GetSelections() const {
    std::vector<std::size_t> selected;
    if (!HasMultipleSelection()) {
        const int n = wxVListBox::GetSelection();
        if (n != wxNOT_FOUND) {
            selected.push_back(static_cast<std::size_t>(n));
        }
        return selected;
    }
    if (GetSelectedCount() == 0) {
        return selected;
    }
    unsigned long cookie = 0;
    for (int n = GetFirstSelected(cookie); n != wxNOT_FOUND; n = GetNextSelected(cookie)) {
        selected.push_back(static_cast<std::size_t>(n));
    }
    return selected;
}

void CTextList::SelectOnly(std::size_t n) {
    Flush();
    if (n >= GetItemCount()) {
        return;
    }
    if (HasMultipleSelection()) {
        DeselectAll();
        Select(n);
        DoSetCurrent(static_cast<int>(n));
    } else {
        SetSelection(static_cast<int>(n));
    }
    if (n < GetVisibleRowsBegin() || n >= GetVisibleRowsEnd()) {
        ScrollToRow(n);
    }
    m_bEndShown = LastRowInView();
    Refresh();
}

void CTextList::RowRemoved(std::optional<std::size_t> selected) {
    SetItemCount(GetCount());
    SetSelection(selected ? static_cast<int>(*selected) : wxNOT_FOUND);
    Refresh();
}

wxString CTextList::GetString(std::size_t n) const {
    if (m_pRows == nullptr) {
        return wxString();
    }
    const std::string strText = m_pRows->Text(n);
    return wxString::FromUTF8(strText.data(), strText.size());
}

wxString CTextList::GetShownString(std::size_t n) const {
    if (m_pRows == nullptr) {
        return wxString();
    }
    const std::string strText = m_pRows->ShownText(n);
    return wxString::FromUTF8(strText.data(), strText.size());
}

void CTextList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    dc.SetFont(GetFont());
    dc.SetTextForeground(IsSelected(n) ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                       : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT));
    // One row is one line of text: a chunk's line breaks and other control characters would
    // make the drawing spill over the rows below, so they are drawn as blanks.
    const wxString strShown = GetShownString(n);
    if (m_bHScroll) {
        MeasureForScroll(dc, strShown);
    }
    // Laying out text costs by its length: what lies past the right edge is not laid out.
    const std::size_t nFit =
        static_cast<std::size_t>((m_nHScroll + rect.width) / NarrowestChar(dc)) + 2;
    dc.DrawText(strShown.length() > nFit ? strShown.Left(nFit) : strShown, rect.x + 2 - m_nHScroll,
                rect.y + 1);
    if (m_pRows != nullptr) {
        m_drawnProbe.Drawn(*m_pRows, n, GetItemCount());
    }
}

int CTextList::NarrowestChar(wxDC& dc) const {
    if (m_nNarrowest == 0) {
        int nNarrowest = INT_MAX;
        for (const wchar_t* psz : {L" ", L".", L"i", L"l", L"'", L"|", L"!", L":"}) {
            nNarrowest = std::min(nNarrowest, dc.GetTextExtent(psz).x);
        }
        m_nNarrowest = std::max(nNarrowest, 1);
    }
    return m_nNarrowest;
}

void CTextList::MeasureForScroll(wxDC& dc, const wxString& strShown) const {
    // The sum of the characters' own widths ranks rows cheaply: a row laid out whole only
    // when it ranks above every row measured before.
    long nSum = 0;
    for (const wxUniChar c : strShown) {
        const wxUniChar::value_type v = c.GetValue();
        auto it = m_advance.find(v);
        if (it == m_advance.end()) {
            if (m_advance.size() >= kMaxAdvances) {
                m_advance.clear();
            }
            it = m_advance.emplace(v, dc.GetTextExtent(wxString(c)).x).first;
        }
        nSum += it->second;
    }
    if (nSum <= m_nWidestSum) {
        return;
    }
    m_nWidestSum = nSum;
    // The scroll bar grows to the widest row seen, once this paint is over.
    const int nWidth = dc.GetTextExtent(strShown).x;
    if (nWidth > m_nWidest) {
        m_nWidest = nWidth;
        if (!m_bHScrollDue) {
            m_bHScrollDue = true;
            const_cast<CTextList*>(this)->CallAfter(
                [this] { const_cast<CTextList*>(this)->UpdateHScroll(); });
        }
    }
}

wxCoord CTextList::OnMeasureItem(size_t) const {
    return m_nRowHeight;
}
