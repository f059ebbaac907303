// textlist.cpp - the list boxes.
#include "textlist.h"

#include <wx/dc.h>
#include <wx/settings.h>

#include <utility>

// Keeps rows as UTF-8 in blocks and turns a row into a wxString only when it is drawn or read.
// Append and AppendRecord store through AppendRow, then DropOldest trims whole blocks from the
// front; the window learns of either at the next Flush, which passes on the new count and moves
// the selection and scroll position if rows went. Two numberings run side by side: entries, which
// the window and callers use, and rows, which the blocks use. They differ by one once a note of
// dropped rows takes entry 0, and NoteEntries converts between them.
CTextList::CTextList(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size,
                     long nStyle)
    // The themed border of a scrolled window draws nothing under GTK: a plain line, as the
    // list box has.
    : wxVListBox(pParent, nId, pos, size, wxBORDER_SIMPLE | wxVSCROLL | nStyle) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    // One pixel above and one below the text, matching the offset at which OnDrawItem draws.
    m_nRowHeight = GetCharHeight() + 2;
}

wxString CTextList::DroppedNote(std::uint64_t nDropped) {
    // The cast makes the argument match %llu on platforms where std::uint64_t is unsigned long.
    return wxString::Format(L"（已省略最早的 %llu 行）", static_cast<unsigned long long>(nDropped));
}

void CTextList::SetLimits(std::size_t nMaxRows, std::size_t nMaxBytes) {
    m_nMaxRows = nMaxRows;
    m_nMaxBytes = nMaxBytes;
    // New bounds apply to the rows already held, not just to later ones.
    DropOldest();
}

void CTextList::Append(const wxString& strLine) {
    // The buffer must outlive the view made from it; AppendRow copies the bytes before it goes.
    const wxScopedCharBuffer utf8 = strLine.utf8_str();
    AppendRow(std::string_view(utf8.data(), utf8.length()), false);
    DropOldest();
}

void CTextList::AppendRecord(std::string_view record) {
    AppendRow(record, true);
    DropOldest();
}

void CTextList::SetRecordFormat(std::function<wxString(std::string_view)> fnFormat) {
    m_fnFormat = std::move(fnFormat);
    // Stored records stay as they are; a repaint is enough because GetString calls the format each
    // time.
    RefreshAll();
}

void CTextList::AppendRow(std::string_view row, bool bRecord) {
    if (m_blocks.empty() || m_blocks.back().offsets.size() == kBlockRows) {
        m_blocks.emplace_back();
    }
    Block& block = m_blocks.back();
    // The offset is taken before the text is added, so it is where this row starts. Rows "ab", ""
    // and "cde" give offsets 0, 2, 2 and the text "abcde"; were the last one a record, its offset
    // would be stored as 0x80000002.
    block.offsets.push_back(static_cast<std::uint32_t>(block.text.size()) |
                            (bRecord ? kRecordBit : 0u));
    block.text.append(row);
    ++m_nRows;
    m_nBytes += row.size();
    m_bDirty = true;
}

void CTextList::DropOldest() {
    // The newest block always stays, so the newest rows are never what goes.
    while ((m_nRows > m_nMaxRows || m_nBytes > m_nMaxBytes) && m_blocks.size() > 1) {
        const Block& oldest = m_blocks.front();
        m_nRows -= oldest.offsets.size();
        m_nBytes -= oldest.text.size();
        m_nDropped += oldest.offsets.size();
        m_blocks.pop_front();
        m_bDirty = true;
    }
}

void CTextList::Flush() {
    if (!m_bDirty) {
        return;
    }
    m_bDirty = false;
    const std::size_t nCount = GetCount();
    if (m_nDropped != m_nDroppedShown) {
        const std::size_t nShift = static_cast<std::size_t>(m_nDropped - m_nDroppedShown);
        // Tells whether the window's old entries began with a note, so it must be read before
        // m_nDroppedShown is updated.
        const std::size_t nNoteBefore = m_nDroppedShown > 0 ? 1 : 0;
        m_nDroppedShown = m_nDropped;
        // Sets the item count itself, after it has read the old selection and scroll position.
        ShiftAfterDrop(nShift, nNoteBefore);
    } else {
        SetItemCount(nCount);
    }
    // While the rows fit without a scroll bar the new count alone repaints nothing.
    RefreshAll();
}

void CTextList::ShiftAfterDrop(std::size_t nShift, std::size_t nNoteBefore) {
    // The rows still shown move up by the rows that went, the note taking the first entry;
    // the selection and the first visible entry stay on the rows they were on.
    const auto shifted = [&](int nEntry) -> int {
        if (nEntry == wxNOT_FOUND) {
            return wxNOT_FOUND;
        }
        const std::size_t e = static_cast<std::size_t>(nEntry);
        if (e < nNoteBefore) {
            return 0;
        }
        const std::size_t nRow = e - nNoteBefore;
        // The + 1 is for the note that now leads the list. On a first drop of 1024 rows, entry
        // 1030 becomes 7; on a second such drop the old note is taken off first, and entry 1030
        // becomes 6. Rows below nShift are gone.
        return nRow < nShift ? wxNOT_FOUND : static_cast<int>(nRow - nShift + 1);
    };
    // Old positions are read before SetItemCount, which may itself adjust them to the new count.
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
                // Entries come in ascending order and keep it when shifted, so comparing with the
                // last range is enough: 7, 8 and 12 become 7-8 and 12-12.
                if (!ranges.empty() && ranges.back().second + 1 == s) {
                    ranges.back().second = s;
                } else if (ranges.empty() || ranges.back().second < s) {
                    ranges.emplace_back(s, s);
                }
            }
        }
        // The old indexes now name other rows, so they are cleared before the shifted ranges are
        // selected.
        DeselectAll();
        SetItemCount(GetCount());
        for (const auto& [nFrom, nTo] : ranges) {
            SelectRange(static_cast<std::size_t>(nFrom), static_cast<std::size_t>(nTo));
        }
        DoSetCurrent(nCurrent);
    }
    // If the top row was dropped, the view goes to the note at entry 0.
    ScrollToRow(nTop == wxNOT_FOUND ? 0 : static_cast<std::size_t>(nTop));
}

int CTextList::GetSelection() const {
    if (!HasMultipleSelection()) {
        // The base class's version is for single selection only, hence the separate walk below.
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
    // The current entry can be unselected, for instance after it was toggled off; the first
    // selected one then stands in.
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
    // Without this a row just appended would not yet be an entry of the window, and the check
    // below would refuse it.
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
    // Scrolls only when the entry is out of view, since ScrollToRow would otherwise move a visible
    // entry to the top.
    if (n < GetVisibleRowsBegin() || n >= GetVisibleRowsEnd()) {
        ScrollToRow(n);
    }
    Refresh();
}

// Rebuilds the blocks without the row, because Row finds its block by division and so needs each
// block but the last full. Removing row 10 of 1500 moves row 1024 into the last slot of the first
// block. The cost grows with the whole list, not with the one row.
void CTextList::Delete(std::size_t n) {
    if (n < NoteEntries() || n >= GetCount()) {
        return;
    }
    const std::size_t nGone = n - NoteEntries();
    std::deque<Block> old;
    old.swap(m_blocks);
    // Saved first, as AppendRow counts m_nRows up again from zero.
    const std::size_t nRows = m_nRows;
    m_nRows = 0;
    m_nBytes = 0;
    for (std::size_t r = 0; r < nRows; ++r) {
        if (r != nGone) {
            const Block& block = old[r / kBlockRows];
            const std::size_t i = r % kBlockRows;
            const std::size_t nBegin = block.offsets[i] & ~kRecordBit;
            const std::size_t nEnd = i + 1 < block.offsets.size()
                                         ? block.offsets[i + 1] & ~kRecordBit
                                         : block.text.size();
            AppendRow(std::string_view(block.text).substr(nBegin, nEnd - nBegin),
                      (block.offsets[i] & kRecordBit) != 0);
        }
    }
    m_bDirty = false;
    const int nSel = GetSelection();
    SetItemCount(GetCount());
    // The selection stays on the row it was on; the removed row takes it away.
    if (nSel != wxNOT_FOUND && static_cast<std::size_t>(nSel) > n) {
        SetSelection(nSel - 1);
    } else if (nSel != wxNOT_FOUND && static_cast<std::size_t>(nSel) == n) {
        SetSelection(wxNOT_FOUND);
    }
    Refresh();
}

void CTextList::Clear() {
    // Swapping with an empty deque hands the old blocks to a temporary that frees them at once.
    // The bounds and the record format are kept.
    std::deque<Block>().swap(m_blocks);
    m_nRows = 0;
    m_nBytes = 0;
    m_nDropped = 0;
    // Reset together with m_nDropped; a difference between the two would make the next Flush shift
    // the entries.
    m_nDroppedShown = 0;
    m_bDirty = false;
    wxVListBox::Clear();  // not virtual: callers hold a CTextList
    RefreshAll();
}

// Takes a row number without the note, which the caller must keep below m_nRows. Row 2500 is slot
// 452 of block 2. The view points into the block, so it must not be kept across a change to the
// list.
std::string_view CTextList::Row(std::size_t nRow, bool* pbRecord) const {
    const Block& block = m_blocks[nRow / kBlockRows];
    const std::size_t i = nRow % kBlockRows;
    const std::size_t nBegin = block.offsets[i] & ~kRecordBit;
    const std::size_t nEnd =
        i + 1 < block.offsets.size() ? block.offsets[i + 1] & ~kRecordBit : block.text.size();
    if (pbRecord != nullptr) {
        *pbRecord = (block.offsets[i] & kRecordBit) != 0;
    }
    return std::string_view(block.text).substr(nBegin, nEnd - nBegin);
}

wxString CTextList::GetString(std::size_t n) const {
    if (n >= GetCount()) {
        return wxString();
    }
    if (n < NoteEntries()) {
        return DroppedNote(m_nDropped);
    }
    bool bRecord = false;
    const std::string_view row = Row(n - NoteEntries(), &bRecord);
    if (bRecord) {
        // A record reads as empty text until a format is set.
        return m_fnFormat ? m_fnFormat(row) : wxString();
    }
    return wxString::FromUTF8(row.data(), row.size());
}

wxString CTextList::GetShownString(std::size_t n) const {
    wxString strRow = GetString(n);
    for (auto it = strRow.begin(); it != strRow.end(); ++it) {
        // Replaced one for one, so the length stays the same; GetString still returns the original
        // characters.
        if (*it < wxUniChar(0x20) || *it == wxUniChar(0x7F)) {
            *it = wxUniChar(' ');
        }
    }
    return strRow;
}

int CTextList::FindString(const wxString& strText) const {
    const wxScopedCharBuffer utf8 = strText.utf8_str();
    const std::string_view wanted(utf8.data(), utf8.length());
    for (std::size_t r = 0; r < m_nRows; ++r) {
        bool bRecord = false;
        // Records are passed over even when their bytes match, since those are not the text shown.
        // Rows not yet flushed are searched too, and the result is an entry index: row 4 is entry
        // 5 when there is a note.
        if (Row(r, &bRecord) == wanted && !bRecord) {
            return static_cast<int>(r + NoteEntries());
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
    dc.DrawText(GetShownString(n), rect.x + 2, rect.y + 1);
}

wxCoord CTextList::OnMeasureItem(size_t) const {
    // The same for each entry, so no row's text has to be fetched to lay out the list.
    return m_nRowHeight;
}
