// lintaradlg_lists.cpp - the server dialog on the Win32 dialog manager as the session's list
// view: the two owner-drawn lists over the core's row stores, their selection, following the
// newest line and the receive list's sideways scroll width.
#include "lintaradlg.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "resource_ids.h"
#include "shared_ui.h"

void CLintaraDlg::RowsChanged(int nList) {
    (nList == IDC_LIST_RECV ? m_bRecvDirty : m_bClientsDirty) = true;
    if (!m_bFlushPosted) {
        m_bFlushPosted = true;
        ::PostMessageW(m_hwnd, WM_FLUSH_ROWS, 0, 0);
    }
}

void CLintaraDlg::SyncRows(int nList) {
    Flush(nList);
}

void CLintaraDlg::RowsCleared(int nList) {
    ::SendMessageW(List(nList), LB_SETCOUNT, 0, 0);
    if (nList == IDC_LIST_RECV) {
        m_recvDrops.Reset();
        m_nRecvExtent = 0;
        ::SendMessageW(List(nList), LB_SETHORIZONTALEXTENT, 0, 0);
    }
    Flush(nList);
}

void CLintaraDlg::ClientAdded(std::size_t) {
    Flush(IDC_LIST_CLIENTS);
}

void CLintaraDlg::ClientRemoved(std::size_t, std::optional<std::size_t> selected) {
    const HWND hwndList = List(IDC_LIST_CLIENTS);
    ::SendMessageW(hwndList, LB_SETCOUNT, Rows(IDC_LIST_CLIENTS).Count(), 0);
    ::SendMessageW(hwndList, LB_SETCURSEL,
                   selected ? static_cast<WPARAM>(*selected) : static_cast<WPARAM>(-1), 0);
    ::InvalidateRect(hwndList, nullptr, FALSE);
}

std::optional<std::size_t> CLintaraDlg::SelectedEntry(int nList) const {
    const HWND hwndList = List(nList);
    if (nList == IDC_LIST_CLIENTS) {
        const LRESULT n = ::SendMessageW(hwndList, LB_GETCURSEL, 0, 0);
        return n == LB_ERR ? std::nullopt : std::optional<std::size_t>(n);
    }
    const LRESULT nCaret = ::SendMessageW(hwndList, LB_GETCARETINDEX, 0, 0);
    if (nCaret != LB_ERR && ::SendMessageW(hwndList, LB_GETSEL, nCaret, 0) > 0) {
        return static_cast<std::size_t>(nCaret);
    }
    const std::vector<std::size_t> all = SelectedEntries(nList);
    return all.empty() ? std::nullopt : std::optional<std::size_t>(all.front());
}

std::vector<std::size_t> CLintaraDlg::SelectedEntries(int nList) const {
    const HWND hwndList = List(nList);
    if (nList == IDC_LIST_CLIENTS) {
        const std::optional<std::size_t> n = SelectedEntry(nList);
        return n ? std::vector<std::size_t>{*n} : std::vector<std::size_t>{};
    }
    const auto nCount = static_cast<int>(::SendMessageW(hwndList, LB_GETSELCOUNT, 0, 0));
    std::vector<int> items(static_cast<std::size_t>(std::max(nCount, 0)));
    if (!items.empty()) {
        ::SendMessageW(hwndList, LB_GETSELITEMS, items.size(),
                       reinterpret_cast<LPARAM>(items.data()));
    }
    return std::vector<std::size_t>(items.begin(), items.end());
}

void CLintaraDlg::SelectOnly(int nList, std::size_t n) {
    const HWND hwndList = List(nList);
    if (nList == IDC_LIST_CLIENTS) {
        ::SendMessageW(hwndList, LB_SETCURSEL, n, 0);
        return;
    }
    ::SendMessageW(hwndList, LB_SETSEL, FALSE, -1);
    ::SendMessageW(hwndList, LB_SETSEL, TRUE, static_cast<LPARAM>(n));
    ::SendMessageW(hwndList, LB_SETCARETINDEX, n, FALSE);
}

void CLintaraDlg::SelectAll(int nList) {
    if (nList == IDC_LIST_RECV) {
        ::SendMessageW(List(nList), LB_SETSEL, TRUE, -1);
    }
}

ListViewState CLintaraDlg::ViewState(int nList) const {
    const HWND hwndList = List(nList);
    const auto nCount = ::SendMessageW(hwndList, LB_GETCOUNT, 0, 0);
    const auto nTop = ::SendMessageW(hwndList, LB_GETTOPINDEX, 0, 0);
    const auto nItem = std::max<LRESULT>(::SendMessageW(hwndList, LB_GETITEMHEIGHT, 0, 0), 1);
    RECT rc{};
    ::GetClientRect(hwndList, &rc);
    const LRESULT nWhole = (rc.bottom - rc.top) / nItem;
    ListViewState state;
    state.nCount = static_cast<std::size_t>(std::max<LRESULT>(nCount, 0));
    state.nTop = static_cast<std::size_t>(std::max<LRESULT>(nTop, 0));
    state.nWholeRows = static_cast<std::size_t>(std::max<LRESULT>(nWhole, 0));
    state.bSelection = SelectedEntry(nList).has_value();
    return state;
}

void CLintaraDlg::FollowLastEntry(int nList) {
    if (nList == IDC_LIST_RECV) {
        m_bFollowRecv = true;
    }
}

void CLintaraDlg::DrawEntry(const DRAWITEMSTRUCT& item) const {
    if (item.CtlType == ODT_LISTBOX) {
        const std::wstring text = DrawListEntry(item, Rows(static_cast<int>(item.CtlID)));
        if (item.CtlID == IDC_LIST_RECV && !text.empty()) {
            GrowRecvExtent(item.hDC, text);
            m_recvPaint.Drew();
        }
    }
    if (item.CtlID == IDC_LIST_RECV && item.itemID != static_cast<UINT>(-1)) {
        ProbeDrawnEntry(item);
    }
}

const CRowStore& CLintaraDlg::Rows(int nList) const {
    return nList == IDC_LIST_RECV ? m_session.Recv().Rows() : m_session.Roster().Rows();
}

void CLintaraDlg::Flush(int nList) {
    (nList == IDC_LIST_RECV ? m_bRecvDirty : m_bClientsDirty) = false;
    const HWND hwndList = List(nList);
    const CRowStore& rows = Rows(nList);
    const auto nShown = static_cast<std::size_t>(::SendMessageW(hwndList, LB_GETCOUNT, 0, 0));
    const std::optional<EntryShift> shift =
        nList == IDC_LIST_RECV ? m_recvDrops.Update(rows.DroppedCount()) : std::nullopt;
    if (shift) {
        // The selection and the view stay on the rows they were on.
        const auto nSelected = static_cast<int>(::SendMessageW(hwndList, LB_GETSELCOUNT, 0, 0));
        std::vector<int> selected(static_cast<std::size_t>(std::max(nSelected, 0)));
        if (!selected.empty()) {
            ::SendMessageW(hwndList, LB_GETSELITEMS, selected.size(),
                           reinterpret_cast<LPARAM>(selected.data()));
        }
        const auto nTop = static_cast<std::size_t>(::SendMessageW(hwndList, LB_GETTOPINDEX, 0, 0));
        ::SendMessageW(hwndList, LB_SETCOUNT, 0, 0);
        ::SendMessageW(hwndList, LB_SETCOUNT, rows.Count(), 0);
        for (int n : selected) {
            if (const auto to = (*shift)(static_cast<std::size_t>(n))) {
                ::SendMessageW(hwndList, LB_SETSEL, TRUE, static_cast<LPARAM>(*to));
            }
        }
        ::SendMessageW(hwndList, LB_SETTOPINDEX, (*shift)(nTop).value_or(0), 0);
    } else if (nShown != rows.Count()) {
        ::SendMessageW(hwndList, LB_SETCOUNT, rows.Count(), 0);
    }
    if (nList == IDC_LIST_RECV) {
        RestartExtentOnNewView();
    }
    if (nList == IDC_LIST_RECV && m_bFollowRecv) {
        m_bFollowRecv = false;
        if (rows.Count() > 0) {
            ::SendMessageW(hwndList, LB_SETTOPINDEX, rows.Count() - 1, 0);
        }
    }
    ::InvalidateRect(hwndList, nullptr, FALSE);
    if (nList == IDC_LIST_RECV) {
        m_recvPaint.PaintIfDue(hwndList);
    }
}

void CLintaraDlg::FlushChanged() {
    m_bFlushPosted = false;
    if (m_bRecvDirty) {
        Flush(IDC_LIST_RECV);
    }
    if (m_bClientsDirty) {
        Flush(IDC_LIST_CLIENTS);
    }
}

void CLintaraDlg::RestartExtentOnNewView() {
    // Another view draws other lines: the width and place of the old ones mean nothing now.
    const RecvView view = m_session.Recv().View();
    if (view.bTime == m_recvViewMeasured.bTime && view.bHex == m_recvViewMeasured.bHex) {
        return;
    }
    m_recvViewMeasured = view;
    m_nRecvExtent = 0;
    ::SendMessageW(List(IDC_LIST_RECV), LB_SETHORIZONTALEXTENT, 0, 0);
}

void CLintaraDlg::GrowRecvExtent(HDC hdc, const std::wstring& text) const {
    SIZE size{};
    if (!::GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size)) {
        return;
    }
    // The text is drawn 2 pixels in; as many again to the right.
    const int nWidth = static_cast<int>(size.cx) + 4;
    if (nWidth > m_nRecvExtent) {
        m_nRecvExtent = nWidth;
        // Not while the list paints: setting the width repaints it.
        if (!m_bExtentPosted) {
            m_bExtentPosted = true;
            ::PostMessageW(m_hwnd, WM_RECV_EXTENT, 0, 0);
        }
    }
}

void CLintaraDlg::ApplyRecvExtent() {
    m_bExtentPosted = false;
    const bool bEndInView = LastEntryInView(ViewState(IDC_LIST_RECV));
    ::SendMessageW(List(IDC_LIST_RECV), LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(m_nRecvExtent),
                   0);
    KeepRecvEndInView(bEndInView);
}

void CLintaraDlg::KeepRecvEndInView(bool bEndWasInView) {
    const HWND hwndRecv = List(IDC_LIST_RECV);
    const auto nCount = ::SendMessageW(hwndRecv, LB_GETCOUNT, 0, 0);
    if (bEndWasInView && nCount > 0 && !LastEntryInView(ViewState(IDC_LIST_RECV))) {
        ::SendMessageW(hwndRecv, LB_SETTOPINDEX, static_cast<WPARAM>(nCount - 1), 0);
    }
}

void CLintaraDlg::ClampRecvScroll() {
    // A list grown wider keeps its sideways position (only its scroll bar's comes back),
    // showing blank past the lines' end: it goes back to where the widest line ends at the
    // right edge.
    const HWND hwndRecv = List(IDC_LIST_RECV);
    RECT rcList{};
    ::GetClientRect(hwndRecv, &rcList);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    const int nLast = std::max<int>(m_nRecvExtent - rcList.right, 0);
    // The message carries 16 bits of position: beyond them the list stays as it is.
    if (::GetScrollInfo(hwndRecv, SB_HORZ, &info) && info.nPos <= 0xFFFF) {
        const int nPos = std::clamp<int>(info.nPos, 0, nLast);
        ::SendMessageW(hwndRecv, WM_HSCROLL,
                       MAKEWPARAM(nPos == 0 ? SB_LEFT : SB_THUMBPOSITION, nPos), 0);
    }
}
