// list_policy_test.cpp - what both front ends apply to their lists: whether the end is in view,
// the client list's selection after a removal, and where entries stand after a drop.
#include <gtest/gtest.h>

#include <optional>

#include "list_policy.h"

namespace {

using Opt = std::optional<std::size_t>;

TEST(ListPolicy, TheEndIsInViewAlsoWhenTheRowsFillTheViewExactly) {
    const struct {
        const char* pszName;
        ListViewState state;
        bool bInView;
    } cases[] = {
        {"empty", {0, 0, 10, false}, true},
        {"fewer than fit", {3, 0, 10, false}, true},
        {"exactly fill", {10, 0, 10, false}, true},
        {"one more than fit", {11, 0, 10, false}, false},
        {"scrolled to the end", {25, 15, 10, false}, true},
        {"scrolled up one", {25, 14, 10, false}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LastEntryInView(c.state), c.bInView) << c.pszName;
    }
}

TEST(ListPolicy, TheSelectedClientLeavingLeavesNoneSelected) {
    const struct {
        Opt selected;
        std::size_t nGone;
        Opt after;
    } cases[] = {
        {1, 1, std::nullopt},  // not the one above, nor the next
        {0, 0, std::nullopt},
        {2, 0, 1},  // moves up with its row
        {0, 2, 0},
        {std::nullopt, 1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SelectionAfterRemoval(c.selected, c.nGone), c.after)
            << c.selected.value_or(99) << " then " << c.nGone << " left";
    }
}

TEST(ListPolicy, EntriesAfterADropStayOnTheirRowsAndTheNoteKeepsNoSelection) {
    CDropTracker drops;
    EXPECT_FALSE(drops.Update(0)) << "nothing dropped, nothing moved";
    // First drop of 3 rows: no note before, one after.
    const std::optional<EntryShift> first = drops.Update(3);
    ASSERT_TRUE(first);
    const struct {
        std::size_t nEntry;
        Opt to;
    } firstCases[] = {{0, std::nullopt}, {2, std::nullopt}, {3, 1}, {9, 7}};
    for (const auto& c : firstCases) {
        EXPECT_EQ((*first)(c.nEntry), c.to) << "entry " << c.nEntry;
    }
    EXPECT_FALSE(drops.Update(3)) << "the same drops again";
    // Two more: the note stood first and stands first.
    const std::optional<EntryShift> second = drops.Update(5);
    ASSERT_TRUE(second);
    const struct {
        std::size_t nEntry;
        Opt to;
    } secondCases[] = {{0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}, {3, 1}, {4, 2}};
    for (const auto& c : secondCases) {
        EXPECT_EQ((*second)(c.nEntry), c.to) << "entry " << c.nEntry;
    }
    drops.Reset();
    const std::optional<EntryShift> afterClear = drops.Update(1);
    ASSERT_TRUE(afterClear);
    EXPECT_EQ(afterClear->nNoteBefore, 0u);
    EXPECT_EQ(afterClear->nGone, 1u);
}

}  // namespace
