// list_policy.h - what follows from how a list is shown and what it loses, decided here once
// so that both front ends only measure and apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "console_view.h"

// The last entry is in view whole; also when every entry fits, and when the rows fill the view
// exactly.
bool LastEntryInView(const ListViewState& state);

// The client list's selection once entry n has gone: the entry it was on (one up when it came
// after n), and none when the selected entry itself went, so that a second 断开客户端 closes no
// client the operator did not pick.
std::optional<std::size_t> SelectionAfterRemoval(std::optional<std::size_t> selected,
                                                 std::size_t n);

// Where the entries a list showed stand once more of its oldest rows were dropped: the rows
// still held move up, the note of dropped rows taking the first entry. An entry whose row
// went has no place, nor has the note: it is no line, so a selection on it does not stay.
struct EntryShift {
    std::size_t nNoteBefore = 0;  // note entries as last shown (0 or 1)
    std::size_t nGone = 0;        // rows dropped since
    std::size_t nNoteAfter = 1;   // note entries now
    std::optional<std::size_t> operator()(std::size_t nEntry) const;
};

// The drops a list has shown, kept by the list: each showing asks what moved since.
class CDropTracker {
public:
    // The row store counts nDropped drops now: the shift since the last showing, or none
    // when no row went.
    std::optional<EntryShift> Update(std::uint64_t nDropped);
    // The list was emptied, its drops with it.
    void Reset() { m_nShown = 0; }

private:
    std::uint64_t m_nShown = 0;
};
