// textlist.h - the dialog's list boxes: views over a row store of the console session, each
// row drawn on demand, so that hundreds of thousands of rows cost the store's bytes and
// little else. Behaves like a list box: single selection (or extended, with wxLB_MULTIPLE),
// vertical scroll bar, keyboard navigation (Home selects the first row), and leaves Tab,
// Enter and Escape to the dialog. The GTK list box takes Enter for itself and appends row by
// row into a tree model, which cannot keep up with a flood of chunks.
#pragma once

#include <wx/longlong.h>
#include <wx/vlbox.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "list_policy.h"
#include "probe.h"
#include "row_store.h"

class CTextList : public wxVListBox {
public:
    // bHScroll: a horizontal scroll bar as wide as the longest row shown so far.
    CTextList(wxWindow* pParent, int nId, const wxPoint& pos, const wxSize& size, long nStyle = 0,
              bool bHScroll = false);

    // The rows shown; pEditable, when given, is the same store, which the list's own Append,
    // SetLimits and Clear then change.
    void Attach(const CRowStore* pRows, CRowStore* pEditable);

    // The store's rows were appended, dropped or redrawn: shown at the next Flush, so that
    // the rows of one event-loop pass cost one refresh.
    void MarkChanged() { m_bDirty = true; }
    void Flush();
    // The store was emptied: no entry is selected any more.
    void Reset();
    // The store removed entry n: the selection stays on the row it was on.
    void RowRemoved(std::optional<std::size_t> selected);

    // On an editable store.
    void SetLimits(std::size_t nMaxRows, std::size_t nMaxBytes);
    void Append(const wxString& strLine);
    void Clear();

    // Entries stored, shown or not yet: the note of dropped rows, if any, then the rows.
    std::size_t GetCount() const { return m_pRows != nullptr ? m_pRows->Count() : 0; }
    std::size_t GetRowCount() const { return m_pRows != nullptr ? m_pRows->RowCount() : 0; }
    std::uint64_t GetDroppedCount() const {
        return m_pRows != nullptr ? m_pRows->DroppedCount() : 0;
    }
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
    // The last entry shown is in view whole (also when every entry fits).
    bool LastRowInView() const;
    // How many rows the list shows whole, each this high.
    std::size_t WholeRows() const;
    wxCoord RowHeight() const { return m_nRowHeight; }
    bool HasSelectedEntry() const;
    // At the next Flush, scroll so that the last entry is in view.
    void FollowEnd() { m_bFollowEnd = true; }
    // The horizontal scroll position in pixels.
    int GetHScroll() const { return m_nHScroll; }
    int GetWidestRow() const { return m_nWidest; }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    // Moves the selection and the first visible entry with the rows as the oldest go.
    void ShiftAfterDrop(const EntryShift& shift);
    void UpdateHScroll();
    void OnScrollWin(wxScrollWinEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnPaintShown(wxPaintEvent& event);
    // The advance of the narrowest character of the font, at least a pixel.
    int NarrowestChar(wxDC& dc) const;
    void MeasureForScroll(wxDC& dc, const wxString& strShown) const;

    const CRowStore* m_pRows = nullptr;
    CRowStore* m_pEditable = nullptr;
    // What the window shows since the last Flush.
    bool m_bDirty = false;
    CDropTracker m_drops;
    wxCoord m_nRowHeight = 0;
    bool m_bFollowEnd = false;
    // The last row was in view whole when the list was last painted.
    bool m_bEndShown = true;
    bool m_bHScroll = false;
    int m_nHScroll = 0;
    // The widest row drawn since the list was emptied, measured as it is drawn.
    mutable int m_nWidest = 0;
    mutable long m_nWidestSum = 0;  // the largest sum of character widths measured whole
    mutable bool m_bHScrollDue = false;
    // Each character's width alone, as far as seen.
    static constexpr std::size_t kMaxAdvances = 4096;
    mutable std::unordered_map<wxUniChar::value_type, int> m_advance;
    mutable int m_nNarrowest = 0;
    mutable CDrawnProbe m_drawnProbe;
    // When the list was last painted; new rows are painted at most this much later.
    static constexpr int kFrameMs = 16;
    wxLongLong m_lastPaint = 0;
};
