// link_view.h - what a TCP client or UDP window's core asks of its front end: one window, one
// receive list. Every call comes on the owner's thread except Wake.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console_view.h"

class ILinkView {
public:
    virtual ~ILinkView() = default;

    // Any thread; neither blocks nor calls back. Soon after, on the owner's thread, the front
    // end calls the session's OnWake.
    virtual void Wake() = 0;
    // Calls the session's OnTimer(nTimer) every nMs until StopTimer, also in a modal loop.
    virtual void StartTimer(int nTimer, int nMs) = 0;
    virtual void StopTimer(int nTimer) = 0;

    // The receive list, numbered as its row store numbers its entries.
    virtual void RowsChanged() = 0;
    virtual void SyncRows() = 0;
    virtual void RowsCleared() = 0;
    virtual std::optional<std::size_t> SelectedEntry() const = 0;
    virtual std::vector<std::size_t> SelectedEntries() const = 0;
    virtual void SelectOnly(std::size_t n) = 0;
    virtual void SelectAll() = 0;
    virtual ListViewState ViewState() const = 0;
    virtual void FollowLastEntry() = 0;

    // Modal, as IConsoleView's.
    virtual void ShowBox(BoxKind kind, const std::string& strText) = 0;
    virtual std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) = 0;
    virtual void AskInput(const InputRequest& request, const InputAction& action) = 0;
    virtual void SetClipboard(const std::string& strText) = 0;

    // The window's controls by number.
    virtual void EnableControl(int nId, bool bEnable) = 0;
    virtual bool IsChecked(int nId) const = 0;
    virtual void SetChecked(int nId, bool bChecked) = 0;
    virtual std::string ControlText(int nId) const = 0;
    virtual void SetControlText(int nId, const std::string& strText) = 0;
    virtual void FocusControl(int nId) = 0;
};
