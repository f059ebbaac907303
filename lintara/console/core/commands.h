// commands.h - the console's commands as one table: each row gives the number, the menu label
// with its access key, the accelerator and, for a check item, where its state comes from.
// Front ends build their menus and accelerators from it, and every command, from a menu, a
// key or a button, runs through CConsoleSession::RunCommand.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CConsoleSession;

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

struct ConsoleCommand {
    int nId;
    const char* pszLabel;                         // UTF-8, the access key marked with '&'
    int nKey;                                     // CmdKey or a letter; kKeyNone: no accelerator
    unsigned nMods;                               // CmdMods
    bool bEditKeepsKey;                           // in an edit the key is the edit's own
    bool (CConsoleSession::*pfnChecked)() const;  // nullptr: not a check item
    void (CConsoleSession::*pfnRun)();
};

// Every command; the About entry's label is string IDS_ABOUTBOX.
const std::vector<ConsoleCommand>& ConsoleCommands();
// The row of command nId, or nullptr.
const ConsoleCommand* FindCommand(int nId);
// The row whose accelerator is this key; nullptr when none.
const ConsoleCommand* FindCommandByKey(int nKey, unsigned nMods);
// "Ctrl+C", "F3"; empty without an accelerator.
std::string AcceleratorText(const ConsoleCommand& command);

// One entry of a context menu as the core lays it out.
struct MenuEntry {
    int nId = 0;  // 0: a separator
    std::string strLabel;
    std::string strAccel;  // shown beside the label
    bool bCheck = false;
    bool bChecked = false;
};
