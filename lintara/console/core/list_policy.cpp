// list_policy.cpp - following the end, the selection after a removal, entries after a drop.
#include "list_policy.h"

bool LastEntryInView(const ListViewState& state) {
    return state.nCount == 0 || state.nTop + state.nWholeRows >= state.nCount;
}

std::optional<std::size_t> SelectionAfterRemoval(std::optional<std::size_t> selected,
                                                 std::size_t n) {
    if (!selected || *selected == n) {
        return std::nullopt;
    }
    return *selected > n ? *selected - 1 : *selected;
}

std::optional<std::size_t> EntryShift::operator()(std::size_t nEntry) const {
    if (nEntry < nNoteBefore || nEntry - nNoteBefore < nGone) {
        return std::nullopt;
    }
    return nEntry - nNoteBefore - nGone + nNoteAfter;
}

std::optional<EntryShift> CDropTracker::Update(std::uint64_t nDropped) {
    if (nDropped == m_nShown) {
        return std::nullopt;
    }
    EntryShift shift;
    shift.nNoteBefore = m_nShown > 0 ? 1 : 0;
    shift.nGone = static_cast<std::size_t>(nDropped - m_nShown);
    shift.nNoteAfter = nDropped > 0 ? 1 : 0;
    m_nShown = nDropped;
    return shift;
}
