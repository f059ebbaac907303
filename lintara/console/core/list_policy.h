// list_policy.h - what follows from how a list is shown and what it loses, decided here once
// so that both front ends only measure and apply.
#pragma once

#include <cstddef>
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
