// lintaradlg_lists.cpp - the server dialog on wx as the session's list view: the two lists over
// the core's row stores, their selection and how they are shown.
#include "lintaradlg.h"

#include "textlist.h"

void CLintaraDlg::RowsChanged(int nList) {
    List(nList)->MarkChanged();
}

void CLintaraDlg::SyncRows(int nList) {
    List(nList)->Flush();
}

void CLintaraDlg::RowsCleared(int nList) {
    List(nList)->Reset();
}

void CLintaraDlg::ClientAdded(std::size_t) {
    ClientList()->MarkChanged();
    ClientList()->Flush();
}

void CLintaraDlg::ClientRemoved(std::size_t, std::optional<std::size_t> selected) {
    ClientList()->RowRemoved(selected);
}

std::optional<std::size_t> CLintaraDlg::SelectedEntry(int nList) const {
    const int n = List(nList)->GetSelection();
    return n == wxNOT_FOUND ? std::nullopt : std::optional<std::size_t>(n);
}

std::vector<std::size_t> CLintaraDlg::SelectedEntries(int nList) const {
    return List(nList)->GetSelections();
}

void CLintaraDlg::SelectOnly(int nList, std::size_t n) {
    List(nList)->SelectOnly(n);
}

void CLintaraDlg::SelectAll(int nList) {
    List(nList)->SelectAll();
}

ListViewState CLintaraDlg::ViewState(int nList) const {
    const CTextList* pList = List(nList);
    return {pList->GetItemCount(), pList->GetVisibleRowsBegin(), pList->WholeRows(),
            pList->HasSelectedEntry()};
}

void CLintaraDlg::FollowLastEntry(int nList) {
    List(nList)->FollowEnd();
}
