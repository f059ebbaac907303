// textlist.h - the dialog's list boxes: one text row per entry, drawn on demand, so that
// hundreds of thousands of rows cost their text and little else. Behaves like a list box:
// single selection, vertical scroll bar, keyboard navigation (Home selects the first row),
// and leaves Tab, Enter and Escape to the dialog. The GTK list box takes Enter for itself and
// appends row by row into a tree model, which cannot keep up with a flood of chunks.
#pragma once

#include <wx/vlbox.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

class CTextList : public wxVListBox {
public:
    CTextList(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size);

    // Bounds what the list keeps: past either bound the oldest rows go, and the first entry
    // becomes one line that says how many went. Unbounded unless set.
    void SetLimits(std::size_t nMaxRows, std::size_t nMaxBytes);

    // Stores a row; it is shown at the next Flush, so that the rows of one event-loop pass
    // cost one refresh.
    void Append(const wxString& strLine);
    void Flush();
    // Removes entry n and shows the change at once. The note of dropped rows stays.
    void Delete(std::size_t n);
    // Empties the list and releases its storage.
    void Clear();

    // Entries stored, shown or not yet: the note of dropped rows, if any, then the rows.
    std::size_t GetCount() const { return NoteEntries() + m_nRows; }
    // Rows stored, without the note.
    std::size_t GetRowCount() const { return m_nRows; }
    // Oldest rows dropped to keep within the bounds since the list was last emptied.
    std::uint64_t GetDroppedCount() const { return m_nDropped; }
    bool IsDirty() const { return m_bDirty; }
    wxString GetString(std::size_t n) const;
    // Index of the first row equal to strText (whole text, case-sensitive), or wxNOT_FOUND.
    int FindString(const wxString& strText) const;

    // The note's text for n dropped rows.
    static wxString DroppedNote(std::uint64_t nDropped);

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    // Rows as UTF-8, back to back; row i of the block starts at offsets[i]. Every block but
    // the last holds kBlockRows rows, so the oldest rows go a block at a time.
    struct Block {
        std::string text;
        std::vector<std::uint32_t> offsets;
    };
    static constexpr std::size_t kBlockRows = 1024;

    std::size_t NoteEntries() const { return m_nDropped > 0 ? 1 : 0; }
    std::string_view Row(std::size_t nRow) const;
    void AppendRow(std::string_view row);
    void DropOldest();

    std::deque<Block> m_blocks;
    std::size_t m_nRows = 0;
    std::size_t m_nBytes = 0;
    std::uint64_t m_nDropped = 0;
    std::size_t m_nMaxRows = SIZE_MAX;
    std::size_t m_nMaxBytes = SIZE_MAX;
    // What the window shows since the last Flush.
    bool m_bDirty = false;
    std::uint64_t m_nDroppedShown = 0;
    wxCoord m_nRowHeight = 0;
};
