// shared_ui.h - what the server dialog and the TCP client and UDP windows share on the Win32
// dialog manager: placing a dialog, the owner-drawn list entries, the input dialogs, the file
// chooser, the clipboard and the texts between UTF-8 and the system's.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "console_view.h"
#include "row_store.h"

// The program's module, whose resources hold the dialogs and strings.
HINSTANCE AppInstance();
// The application title, the caption of every message box: the executable's name.
std::wstring AppTitle();
std::wstring Wide(const std::string& strUtf8);
std::string Utf8(const std::wstring& str);
// A control's text, a static's or a button's label.
std::string WindowText(HWND hwnd);
bool IsEdit(HWND hwnd);
// The command table's key for a virtual key (kKeyNone when it names none), and the modifiers
// held now (Alt as the message says).
int CommandKey(WPARAM nVirtualKey);
unsigned CommandMods(bool bAlt);

// Places a dialog at the middle of its owner, or of the screen's work area when it has none.
void CenterWindow(HWND hwnd);
// The height of a list entry: a line of the dialog's font and a pixel above and below.
int ListEntryHeight(HWND hwndDlg);
// Draws entry item of rows; the text drawn (empty when there is none).
std::wstring DrawListEntry(const DRAWITEMSTRUCT& item, const CRowStore& rows);

// A list whose painting waits for an empty message queue, which a flood's wakes never leave:
// told when it draws, it paints at once when a frame has passed since.
class CFramePaint {
public:
    void Drew() { m_nDrawnMs = ::GetTickCount64(); }
    // After the list was invalidated.
    void PaintIfDue(HWND hwndList);

private:
    ULONGLONG m_nDrawnMs = 0;
};

// Modal: the input dialog of the request, owned by the innermost one open (*phwndOpen) or by
// hwndOwner; *phwndOpen names it while it runs.
void RunInputDialog(HWND hwndOwner, HWND* phwndOpen, const InputRequest& request,
                    const InputAction& action);
std::optional<std::filesystem::path> ChooseFileFor(HWND hwndOwner, const FileRequest& request);
// Windows text: CR LF line ends.
void SetClipboardText(HWND hwnd, const std::string& strText);
