// link_menu.h - how the server dialog opens the TCP client and UDP windows: the entries of its
// own menu (the system menu, or the context menu that stands in for it) and their keys.
#pragma once

#include <vector>

#include "commands.h"

enum class LinkKind { TcpClient, Udp };

// The dialog's own menu with the windows' entries after its own.
std::vector<MenuEntry> WithLinkWindowEntries(std::vector<MenuEntry> menu);
// The kind a menu command or a key opens; false when it opens none.
bool LinkWindowOfCommand(int nId, LinkKind& kind);
bool LinkWindowOfKey(int nKey, unsigned nMods, LinkKind& kind);
