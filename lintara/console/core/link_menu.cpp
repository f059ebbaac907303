// link_menu.cpp - the entries that open the link windows.
#include "link_menu.h"

#include "link_ids.h"

namespace {

struct LinkEntry {
    int nId;
    const char* pszLabel;
    int nKey;
    LinkKind kind;
};

// Ctrl+T is 显示时间's; with Shift the keys are free in every window (GTK edits take
// Ctrl+Shift+U for themselves).
const LinkEntry s_entries[] = {
    {ID_OPEN_TCP_CLIENT, "TCP客户端(&T)…", 'T', LinkKind::TcpClient},
    {ID_OPEN_UDP, "UDP(&D)…", 'D', LinkKind::Udp},
};
constexpr unsigned kLinkMods = kModCtrl | kModShift;

}  // namespace

std::vector<MenuEntry> WithLinkWindowEntries(std::vector<MenuEntry> menu) {
    // After what the menu had: its first entry stays where operators know it.
    if (!menu.empty() && menu.back().nId != 0) {
        menu.push_back(MenuEntry{});
    }
    for (const LinkEntry& e : s_entries) {
        menu.push_back({e.nId, e.pszLabel, std::string("Ctrl+Shift+") + static_cast<char>(e.nKey),
                        false, false});
    }
    return menu;
}

bool LinkWindowOfCommand(int nId, LinkKind& kind) {
    for (const LinkEntry& e : s_entries) {
        if (e.nId == nId) {
            kind = e.kind;
            return true;
        }
    }
    return false;
}

bool LinkWindowOfKey(int nKey, unsigned nMods, LinkKind& kind) {
    for (const LinkEntry& e : s_entries) {
        if (e.nKey == nKey && nMods == kLinkMods) {
            kind = e.kind;
            return true;
        }
    }
    return false;
}
