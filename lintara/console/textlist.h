// textlist.h - the dialog's list boxes: one text row per entry, drawn on demand, so that
// hundreds of thousands of rows cost their text and little else. Behaves like a list box:
// single selection (or extended, with wxLB_MULTIPLE), vertical scroll bar, keyboard
// navigation (Home selects the first row), and leaves Tab, Enter and Escape to the dialog. The GTK
// list box takes Enter for itself and appends row by row into a tree model, which cannot keep up
// with a flood of chunks.
#pragma once

#include <wx/vlbox.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CTextList : public wxVListBox {
public:
    CTextList(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size, long nStyle = 0);

    // Bounds what the list keeps: past either bound the oldest rows go, and the first entry
    // becomes one line that says how many went. Unbounded unless set.
    void SetLimits(std::size_t nMaxRows, std::size_t nMaxBytes);

    // Stores a row; it is shown at the next Flush, so that the rows of one event-loop pass
    // cost one refresh.
    void Append(const wxString& strLine);
    // Stores a row of bytes of the caller's own that the record format turns into its text
    // whenever it is shown or read, so that a new format applies to every row held.
    void AppendRecord(std::string_view record);
    void SetRecordFormat(std::function<wxString(std::string_view)> fnFormat);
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
    // The entry's text as drawn: control characters as blanks.
    wxString GetShownString(std::size_t n) const;
    // The selected entry; with extended selection the current one when it is selected, else
    // the first selected. wxNOT_FOUND when none is.
    int GetSelection() const;
    // Every selected entry, in order.
    std::vector<std::size_t> GetSelections() const;
    // Selects entry n alone, makes it current and scrolls it into view.
    void SelectOnly(std::size_t n);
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
    // An offset's top bit marks a row stored by AppendRecord.
    static constexpr std::uint32_t kRecordBit = 0x80000000u;
    std::string_view Row(std::size_t nRow, bool* pbRecord = nullptr) const;
    void AppendRow(std::string_view row, bool bRecord);
    // Moves the selection and the first visible entry with the rows as the oldest go.
    void ShiftAfterDrop(std::size_t nShift, std::size_t nNoteBefore);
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
    std::function<wxString(std::string_view)> m_fnFormat;
};
