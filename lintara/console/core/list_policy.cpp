// list_policy.cpp - following the end and the selection after a removal.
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
