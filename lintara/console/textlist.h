// textlist.h - the dialog's list boxes: one text row per entry, drawn on demand, so that
// hundreds of thousands of rows cost their text and little else. Behaves like a list box:
// single selection, vertical scroll bar, keyboard navigation (Home selects the first row),
// and leaves Tab, Enter and Escape to the dialog. The GTK list box takes Enter for itself and
// appends row by row into a tree model, which cannot keep up with a flood of chunks.
#pragma once

#include <wx/vlbox.h>

#include <cstdint>
#include <string>
#include <vector>

class CTextList : public wxVListBox {
public:
    CTextList(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size);

    // Stores a row; it is shown at the next Flush, so that the rows of one event-loop pass
    // cost one refresh.
    void Append(const wxString& strLine);
    void Flush();
    // Removes row n and shows the change at once.
    void Delete(std::size_t n);
    void Clear();

    // Rows stored, shown or not yet.
    std::size_t GetCount() const { return m_offsets.size(); }
    bool IsDirty() const { return m_offsets.size() != GetItemCount(); }
    wxString GetString(std::size_t n) const;
    // Index of the first row equal to strText (whole text, case-sensitive), or wxNOT_FOUND.
    int FindString(const wxString& strText) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    std::string_view Row(std::size_t n) const;

    // All rows as UTF-8, back to back; row n starts at m_offsets[n].
    std::string m_text;
    std::vector<std::uint64_t> m_offsets;
    wxCoord m_nRowHeight = 0;
};
