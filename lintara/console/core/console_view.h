// console_view.h - what the console core asks of its front end. The core decides; the front
// end draws, asks the operator and reports back. Every call comes on the owner's thread
// (the one that runs the front end's event loop), except Wake. Texts are UTF-8; list
// entries are numbered as the core's row stores number them (the note of dropped rows first).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The kinds of box the core shows; each is modal and carries the application title.
enum class BoxKind {
    Warning,  // an application message box: OK, warning icon
    Plain,    // a box owned by the dialog: OK, no icon
    About,    // the About box, dialog 100; its text is empty
};

// A file to save to, or with bOpen an existing one to read, chosen by the operator.
struct FileRequest {
    std::string strCaption;
    std::string strDefaultName;
    bool bConfirmOverwrite = false;  // ask before an existing file is replaced
    // What the chooser offers to show: a name ("文本文件 (*.txt)") and its pattern ("*.txt").
    std::vector<std::pair<std::string, std::string>> filters = {{"文本文件 (*.txt)", "*.txt"},
                                                                {"所有文件 (*)", "*"}};
    bool bOpen = false;  // the chooser's open variant: only an existing file can be chosen
    std::filesystem::path folder;  // where the chooser starts; empty: where it likes
};

// The controls of an input dialog while it is open, by their numbers in its template: what a
// part of the core reads and sets beyond the field, the check box and the status line.
class IInputControls {
public:
    virtual ~IInputControls() = default;
    // An edit's text, a static text's or a button's label.
    virtual std::string Text(int nId) const = 0;
    virtual void SetText(int nId, const std::string& strText) = 0;
    virtual bool IsChecked(int nId) const = 0;
    virtual void SetChecked(int nId, bool bChecked) = 0;
    // A drop-down list's entries and the chosen one (-1: none shown).
    virtual void SetChoices(int nId, const std::vector<std::string>& entries, int nChosen) = 0;
    virtual int Choice(int nId) const = 0;  // -1: none
    virtual void Enable(int nId, bool bEnable) = 0;
    // The keyboard focus to the control; an edit's caret at the end of its text.
    virtual void Focus(int nId) = 0;
    // The keyboard focus to an edit with its whole text selected.
    virtual void FocusSelected(int nId) = 0;
};

// What an input dialog reports, besides its first button, to the part of the core behind it.
class IInputHandler {
public:
    virtual ~IInputHandler() = default;
    // The dialog is up with its first texts; controls stays valid until OnClose.
    virtual void OnOpen(IInputControls& controls) = 0;
    // A click on a button (not the first, not the closing one) or on a check box, or an entry
    // chosen in a drop-down list.
    virtual void OnControl(int nId) = 0;
    // The dialog is ending, however it ends; it may be destroyed once this returns.
    virtual void OnClose() = 0;
};

// How a list is shown at the moment, as the front end measures it; what follows from it the
// core decides (list_policy.h).
struct ListViewState {
    std::size_t nCount = 0;      // entries shown
    std::size_t nTop = 0;        // the first entry in view
    std::size_t nWholeRows = 0;  // how many rows the view shows whole
    bool bSelection = false;     // some entry is selected
};

// The dialog's client area, in the front end's pixels.
struct DialogSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const DialogSize&) const = default;
};

// One of the small input dialogs (103 send, 104 reply, 105 find): a text field, for some a
// 十六进制 check box, the first button (Enter presses it too) and a status line, and for the
// send dialog the controls its handler drives.
struct InputRequest {
    int nTemplate = 0;
    std::string strCaption;
    std::string strText;                // the field's first text, selected
    bool bHex = false;                  // the check box's first state, where there is one
    IInputHandler* pHandler = nullptr;  // nullptr: nothing but the first button is reported
};

// What pressing the first button did: the status line to show, and whether the dialog ends
// (with OK). The dialog stays open otherwise, until the operator closes it.
struct InputOutcome {
    std::string strStatus;
    bool bDone = false;
};
using InputAction = std::function<InputOutcome(const std::string& strText, bool bHex)>;

// The roles a front end plays for the core, each a small interface, so that a part of the core
// names only what it uses and a front-end file implements one role. Every call comes on the
// owner's thread, except Wake.

// The event loop: deferred work, timers and the dialog's end.
class IEventLoopHost {
public:
    virtual ~IEventLoopHost() = default;
    // Any thread, also while the core's gate lock is held: must neither block nor call back.
    // Soon after, on the owner's thread, the front end calls CConsoleSession::OnWake.
    virtual void Wake() = 0;
    // Runs fn on the owner's thread once the handler running now has returned.
    virtual void RunLater(std::function<void()> fn) = 0;
    // Calls CConsoleSession::OnTimerDue once on the owner's thread after nMs milliseconds, also
    // while a modal loop runs; with 0, once input and painting have had their turn. A later
    // call replaces the one before; -1 cancels it. Every timer of the core goes through this
    // one call back (timer_service.h).
    virtual void ScheduleTimer(int nMs) = 0;
    // Ends the dialog with ID_DLG_OK or ID_DLG_CANCEL.
    virtual void EndDialog(int nResult) = 0;
};

// The two lists (IDC_LIST_RECV, IDC_LIST_CLIENTS), drawn from the core's row stores.
class IListView {
public:
    virtual ~IListView() = default;
    // The rows of a list were appended or dropped, or their text changed: show them at the end
    // of this pass of the event loop.
    virtual void RowsChanged(int nList) = 0;
    // Show them now: the core is about to read or set the list's selection.
    virtual void SyncRows(int nList) = 0;
    // The list was emptied: no entry is selected any more.
    virtual void RowsCleared(int nList) = 0;
    // Entry n of the client list came, or went (the entries after it moved up) and the
    // selection is now that entry alone, or none.
    virtual void ClientAdded(std::size_t n) = 0;
    virtual void ClientRemoved(std::size_t n, std::optional<std::size_t> selected) = 0;

    // The selected entry; in a list with extended selection the current entry when it is
    // selected, else the first selected. None: nullopt.
    virtual std::optional<std::size_t> SelectedEntry(int nList) const = 0;
    // Every selected entry, in order.
    virtual std::vector<std::size_t> SelectedEntries(int nList) const = 0;
    // Selects entry n alone, makes it current and scrolls it into view.
    virtual void SelectOnly(int nList, std::size_t n) = 0;
    virtual void SelectAll(int nList) = 0;
    // How the list is shown now, its rows as last shown (before RowsChanged takes effect).
    virtual ListViewState ViewState(int nList) const = 0;
    // When the list next shows its rows, it scrolls so that its last entry is in view.
    virtual void FollowLastEntry(int nList) = 0;
};

// What asks the operator: modal boxes, choosers and input dialogs; and the clipboard.
class IDialogHost {
public:
    virtual ~IDialogHost() = default;
    // Modal: returns when the operator has closed it.
    virtual void ShowBox(BoxKind kind, const std::string& strText) = 0;
    // Modal: the chosen path, or nullopt when the operator cancelled.
    virtual std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) = 0;
    // Modal: runs the input dialog, calling action for every press of its first button.
    virtual void AskInput(const InputRequest& request, const InputAction& action) = 0;
    virtual void SetClipboard(const std::string& strText) = 0;
};

// The controls of dialog 102 by number, and the dialog's size.
class IControls {
public:
    virtual ~IControls() = default;
    virtual void EnableButton(int nId, bool bEnable) = 0;
    // Whether the control has the keyboard focus; the focus on to the next control in the
    // dialog's tab order.
    virtual bool HasFocus(int nId) const = 0;
    virtual void FocusNextControl() = 0;
    virtual bool IsChecked(int nId) const = 0;
    virtual void SetChecked(int nId, bool bChecked) = 0;
    virtual std::string ControlText(int nId) const = 0;
    // An edit's text, or a static text's (the status line, IDC_STATUS_LINE).
    virtual void SetControlText(int nId, const std::string& strText) = 0;
    // Puts the focus on the control, its text selected.
    virtual void FocusControl(int nId) = 0;
    virtual void SetReplyTip(const std::string& strTip) = 0;
    // The dialog's client area now; a new size for it (never below the template's size).
    virtual DialogSize ClientArea() const = 0;
    virtual void ResizeClientArea(DialogSize size) = 0;
    // The largest client area whose window, frame included, fits the work area of the screen
    // the dialog is on.
    virtual DialogSize LargestClientArea() const = 0;
};

// A whole front end: the session is handed one, and gives each part the roles it needs.
class IConsoleView : public IEventLoopHost,
                     public IListView,
                     public IDialogHost,
                     public IControls {};
