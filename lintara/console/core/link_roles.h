// link_roles.h - a link window's one-list view in the roles the server dialog's parts ask for,
// so that the link windows run the receive-log commands and the box queue unchanged.
#pragma once

#include <functional>
#include <utility>

#include "console_view.h"
#include "link_view.h"

class CLinkViewRoles : public IEventLoopHost, public IListView, public IDialogHost {
public:
    // runLater: fn on the owner's thread once the running handler has returned.
    CLinkViewRoles(ILinkView& view, std::function<void(std::function<void()>)> runLater)
        : m_view(view), m_runLater(std::move(runLater)) {}

    void Wake() override { m_view.Wake(); }
    void RunLater(std::function<void()> fn) override { m_runLater(std::move(fn)); }
    // The parts given these roles neither schedule the core's timer nor end a dialog: the
    // link windows' timers are ILinkView's, and a window closes through its front end.
    void ScheduleTimer(int) override {}
    void EndDialog(int) override {}

    // The window's one list is the receive list, whatever number is asked for; it has no
    // client list to add to or remove from.
    void RowsChanged(int) override { m_view.RowsChanged(); }
    void SyncRows(int) override { m_view.SyncRows(); }
    void RowsCleared(int) override { m_view.RowsCleared(); }
    void ClientAdded(std::size_t) override {}
    void ClientRemoved(std::size_t, std::optional<std::size_t>) override {}
    std::optional<std::size_t> SelectedEntry(int) const override { return m_view.SelectedEntry(); }
    std::vector<std::size_t> SelectedEntries(int) const override {
        return m_view.SelectedEntries();
    }
    void SelectOnly(int, std::size_t n) override { m_view.SelectOnly(n); }
    void SelectAll(int) override { m_view.SelectAll(); }
    ListViewState ViewState(int) const override { return m_view.ViewState(); }
    void FollowLastEntry(int) override { m_view.FollowLastEntry(); }

    void ShowBox(BoxKind kind, const std::string& strText) override {
        m_view.ShowBox(kind, strText);
    }
    std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) override {
        return m_view.ChooseFile(request);
    }
    void AskInput(const InputRequest& request, const InputAction& action) override {
        m_view.AskInput(request, action);
    }
    void SetClipboard(const std::string& strText) override { m_view.SetClipboard(strText); }

private:
    ILinkView& m_view;
    std::function<void(std::function<void()>)> m_runLater;
};
