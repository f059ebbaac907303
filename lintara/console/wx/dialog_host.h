// dialog_host.h - what every window of the program shows as the core's dialog host on wx: the
// message boxes, the file chooser, the input dialogs and the clipboard, owned by that window.
#pragma once

#include <wx/menu.h>
#include <wx/window.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "console_view.h"

namespace wxhost {

// A box with OK; a warning sign for BoxKind::Warning, else none. Modal.
void ShowMessageBox(wxWindow* pOwner, BoxKind kind, const std::string& strText);
// Modal: the chosen path, or nullopt when the operator cancelled.
std::optional<std::filesystem::path> ChooseFile(wxWindow* pOwner, const FileRequest& request);
// Modal: the input dialog of the request.
void AskInput(wxWindow* pOwner, const InputRequest& request, const InputAction& action);
void SetClipboard(const std::string& strText);
// The toolkit's key as the command table names it; kKeyNone when it names none.
int CommandKey(int nKey);
// The toolkit's modifiers as CmdMods.
unsigned CommandMods(int nMods);
// The core's entries as a menu: labels with their keys, check items, greyed entries.
void FillMenu(wxMenu& menu, const std::vector<MenuEntry>& entries);

}  // namespace wxhost
