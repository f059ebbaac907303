// commands.h - commands as one table over the part that runs them: each row gives the number,
// the menu label with its access key, the accelerator, what runs it and, where they apply,
// whether it shows checked and whether it can run now. Front ends build their menus and
// accelerators from the rows and read each entry's state from the predicates; every command,
// from a menu, a key or a button, runs through the table.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// Accelerator keys: letters as their upper-case ASCII code, the others from here.
enum CmdKey : int {
    kKeyNone = 0,
    kKeyF3 = 0x10003,
};

enum CmdMods : unsigned {
    kModNone = 0,
    kModCtrl = 1u << 0,
    kModShift = 1u << 1,
    kModAlt = 1u << 2,
};

// "Ctrl+C", "F3"; empty for kKeyNone.
std::string AcceleratorText(int nKey, unsigned nMods);

// One entry of a context menu as the core lays it out.
struct MenuEntry {
    int nId = 0;  // 0: a separator
    std::string strLabel;
    std::string strAccel;  // shown beside the label
    bool bCheck = false;
    bool bChecked = false;
    bool bEnabled = true;  // greyed when false
};

template <class Handler>
struct CommandRow {
    int nId;
    const char* pszLabel;  // UTF-8, the access key marked with '&'; nullptr: the handler names it
    int nKey;              // CmdKey or a letter; kKeyNone: no accelerator
    unsigned nMods;        // CmdMods
    bool bEditKeepsKey;    // in an edit the key is the edit's own
    void (*pfnRun)(Handler&);
    bool (*pfnChecked)(const Handler&) = nullptr;  // nullptr: not a check item
    bool (*pfnEnabled)(const Handler&) = nullptr;  // nullptr: it can always run
};

template <class Handler>
class CCommandTable {
public:
    using Row = CommandRow<Handler>;

    explicit CCommandTable(std::vector<Row> rows) : m_rows(std::move(rows)) {}

    const std::vector<Row>& Rows() const { return m_rows; }
    // The row of command nId, or nullptr.
    const Row* Find(int nId) const {
        for (const Row& row : m_rows) {
            if (row.nId == nId) {
                return &row;
            }
        }
        return nullptr;
    }
    // The row whose accelerator is this key; nullptr when none.
    const Row* FindByKey(int nKey, unsigned nMods) const {
        if (nKey == kKeyNone) {
            return nullptr;
        }
        for (const Row& row : m_rows) {
            if (row.nKey == nKey && row.nMods == nMods) {
                return &row;
            }
        }
        return nullptr;
    }
    static bool IsEnabled(const Row& row, const Handler& handler) {
        return row.pfnEnabled == nullptr || row.pfnEnabled(handler);
    }
    // False when nId is none. A command that cannot run now is taken and does nothing.
    bool Run(Handler& handler, int nId) const {
        const Row* pRow = Find(nId);
        if (pRow == nullptr) {
            return false;
        }
        if (IsEnabled(*pRow, handler)) {
            pRow->pfnRun(handler);
        }
        return true;
    }
    // An accelerator; false when the key is none here (the front end passes it on).
    bool RunKey(Handler& handler, int nKey, unsigned nMods, bool bFocusInEdit) const {
        const Row* pRow = FindByKey(nKey, nMods);
        if (pRow == nullptr || (pRow->bEditKeepsKey && bFocusInEdit)) {
            return false;
        }
        if (IsEnabled(*pRow, handler)) {
            pRow->pfnRun(handler);
        }
        return true;
    }
    // The entries of these commands in this order, 0 a separator, with their state now.
    std::vector<MenuEntry> Menu(const Handler& handler, std::initializer_list<int> ids) const {
        std::vector<MenuEntry> menu;
        for (const int nId : ids) {
            const Row* pRow = nId != 0 ? Find(nId) : nullptr;
            if (pRow == nullptr || pRow->pszLabel == nullptr) {
                menu.push_back(MenuEntry{});
                continue;
            }
            const bool bCheck = pRow->pfnChecked != nullptr;
            menu.push_back({pRow->nId, pRow->pszLabel, AcceleratorText(pRow->nKey, pRow->nMods),
                            bCheck, bCheck && pRow->pfnChecked(handler),
                            IsEnabled(*pRow, handler)});
        }
        return menu;
    }

private:
    std::vector<Row> m_rows;
};
