// recvlist.h - list 1003: one row per received chunk, drawn on demand, so that hundreds of
// thousands of rows cost their text and little else. Looks and behaves like a list box:
// single selection, vertical scroll bar, keyboard navigation, Clear.
#pragma once

#include <wx/vlbox.h>

#include <cstdint>
#include <string>
#include <vector>

class CRecvList : public wxVListBox {
public:
    CRecvList(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size);

    // Stores a row; it is shown at the next Flush, so that the rows of one event-loop pass
    // cost one refresh.
    void Append(const wxString& strLine);
    void Flush();
    void Clear();

    // Rows stored, shown or not yet.
    std::size_t GetRowCount() const { return m_offsets.size(); }
    bool IsDirty() const { return m_offsets.size() != GetItemCount(); }
    wxString GetRow(std::size_t n) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:

    // All rows as UTF-8, back to back; row n starts at m_offsets[n].
    std::string m_text;
    std::vector<std::uint64_t> m_offsets;
    wxCoord m_nRowHeight = 0;
};
