// fake_view.h - a front end of the core's tests: it records what the session asks of it,
// answers from what the test set, and runs the session's deferred work when told, as an
// event loop would; an input dialog's controls and settings in memory beside it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console_session.h"
#include "console_view.h"
#include "resource_ids.h"
#include "settings.h"

class CFakeView : public IConsoleView {
public:
    struct Box {
        BoxKind kind;
        std::string strText;
    };

    // What happens while a box is open: a box's own modal loop runs the deferred work.
    std::function<void(const Box&)> m_onBox;
    // Answers of the operator.
    std::optional<std::filesystem::path> m_chosenFile;
    std::function<void(const InputRequest&, const InputAction&)> m_onInput;
    // The session's clock (Now), which moves only as the receive list stores rows, by this
    // much for each.
    std::chrono::steady_clock::time_point m_now{};
    std::chrono::microseconds m_rowCost{0};

    CConsoleSession* m_pSession = nullptr;
    std::vector<Box> m_boxes;
    std::vector<InputRequest> m_inputs;
    std::map<int, std::size_t> m_rowsChanged;
    std::map<int, std::vector<std::size_t>> m_selection;
    std::map<int, bool> m_enabled;
    std::map<int, bool> m_checked;
    std::map<int, std::string> m_text;
    std::string m_strClipboard;
    std::string m_strReplyTip;
    int m_nFocus = 0;
    static constexpr int kFocusMovedOn = -1;  // m_nFocus once FocusNextControl moved it
    int m_nFocusMoves = 0;
    int m_nEndResult = 0;
    // How the receive list is shown, and how often it was asked to follow its last entry.
    ListViewState m_recvState;
    std::size_t m_nFollows = 0;
    DialogSize m_size{652, 574};
    DialogSize m_largest{1920, 1050};
    std::vector<FileRequest> m_fileRequests;
    std::atomic<int> m_nWakes{0};
    int m_nScheduledMs = -1;  // the call back asked for last; -1 none

    // Runs what the session deferred, including what that defers in turn.
    void RunLater() {
        while (!m_later.empty()) {
            std::function<void()> fn = std::move(m_later.front());
            m_later.erase(m_later.begin());
            fn();
        }
    }
    // A pass of the event loop: the session's wake, then what it deferred.
    bool Pass() {
        const bool bMore = m_pSession->OnWake();
        RunLater();
        return bMore;
    }
    void Select(int nList, std::vector<std::size_t> entries) {
        m_selection[nList] = std::move(entries);
    }
    std::chrono::steady_clock::time_point Now() {
        const CRowStore& rows = m_pSession->Recv().Rows();
        const std::uint64_t nStored = rows.RowCount() + rows.DroppedCount();
        // A cleared list has stored nothing since.
        m_now += m_rowCost * static_cast<long>(nStored > m_nRowsTimed ? nStored - m_nRowsTimed : 0);
        m_nRowsTimed = nStored;
        return m_now;
    }

    // ---- IConsoleView
    void Wake() override { ++m_nWakes; }
    void RunLater(std::function<void()> fn) override { m_later.push_back(std::move(fn)); }
    void ScheduleTimer(int nMs) override { m_nScheduledMs = nMs; }
    void RowsChanged(int nList) override { ++m_rowsChanged[nList]; }
    void SyncRows(int) override {}
    void RowsCleared(int nList) override { m_selection[nList].clear(); }
    void ClientAdded(std::size_t) override {}
    void ClientRemoved(std::size_t, std::optional<std::size_t> selected) override {
        m_selection[IDC_LIST_CLIENTS] =
            selected ? std::vector<std::size_t>{*selected} : std::vector<std::size_t>();
    }
    std::optional<std::size_t> SelectedEntry(int nList) const override {
        const auto it = m_selection.find(nList);
        if (it == m_selection.end() || it->second.empty()) {
            return std::nullopt;
        }
        return it->second.front();
    }
    std::vector<std::size_t> SelectedEntries(int nList) const override {
        const auto it = m_selection.find(nList);
        return it == m_selection.end() ? std::vector<std::size_t>() : it->second;
    }
    void SelectOnly(int nList, std::size_t n) override { m_selection[nList] = {n}; }
    void SelectAll(int nList) override {
        std::vector<std::size_t> all;
        const std::size_t nCount = nList == IDC_LIST_RECV ? m_pSession->Recv().Rows().Count()
                                                          : m_pSession->Roster().Count();
        for (std::size_t i = 0; i < nCount; ++i) {
            all.push_back(i);
        }
        m_selection[nList] = all;
    }
    void ShowBox(BoxKind kind, const std::string& strText) override {
        m_boxes.push_back({kind, strText});
        if (m_onBox) {
            m_onBox(m_boxes.back());
        }
    }
    std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) override {
        m_fileRequests.push_back(request);
        return m_chosenFile;
    }
    ListViewState ViewState(int nList) const override {
        return nList == IDC_LIST_RECV ? m_recvState : ListViewState{};
    }
    void FollowLastEntry(int nList) override { m_nFollows += nList == IDC_LIST_RECV ? 1 : 0; }
    void SetChecked(int nId, bool bChecked) override { m_checked[nId] = bChecked; }
    DialogSize ClientArea() const override { return m_size; }
    void ResizeClientArea(DialogSize size) override { m_size = size; }
    DialogSize LargestClientArea() const override { return m_largest; }
    void AskInput(const InputRequest& request, const InputAction& action) override {
        m_inputs.push_back(request);
        if (m_onInput) {
            m_onInput(request, action);
        }
    }
    void SetClipboard(const std::string& strText) override { m_strClipboard = strText; }
    void EnableButton(int nId, bool bEnable) override { m_enabled[nId] = bEnable; }
    bool IsChecked(int nId) const override {
        const auto it = m_checked.find(nId);
        return it != m_checked.end() && it->second;
    }
    std::string ControlText(int nId) const override {
        const auto it = m_text.find(nId);
        return it == m_text.end() ? std::string() : it->second;
    }
    void SetControlText(int nId, const std::string& strText) override { m_text[nId] = strText; }
    void FocusControl(int nId) override { m_nFocus = nId; }
    bool HasFocus(int nId) const override { return m_nFocus == nId; }
    void FocusNextControl() override {
        m_nFocus = kFocusMovedOn;
        ++m_nFocusMoves;
    }
    void SetReplyTip(const std::string& strTip) override { m_strReplyTip = strTip; }
    void EndDialog(int nResult) override { m_nEndResult = nResult; }

private:
    std::vector<std::function<void()>> m_later;
    std::uint64_t m_nRowsTimed = 0;
};

// The send dialog's controls as the handler sees them.
class CFakeControls : public IInputControls {
public:
    std::map<int, std::string> m_text;
    std::map<int, bool> m_checked;
    std::map<int, std::vector<std::string>> m_choices;
    std::map<int, int> m_chosen;
    std::map<int, bool> m_enabled;
    int m_nFocus = 0;

    std::string Text(int nId) const override {
        const auto it = m_text.find(nId);
        return it == m_text.end() ? std::string() : it->second;
    }
    void SetText(int nId, const std::string& strText) override { m_text[nId] = strText; }
    bool IsChecked(int nId) const override {
        const auto it = m_checked.find(nId);
        return it != m_checked.end() && it->second;
    }
    void SetChecked(int nId, bool bChecked) override { m_checked[nId] = bChecked; }
    void SetChoices(int nId, const std::vector<std::string>& entries, int nChosen) override {
        m_choices[nId] = entries;
        m_chosen[nId] = nChosen;
    }
    int Choice(int nId) const override {
        const auto it = m_chosen.find(nId);
        return it == m_chosen.end() ? -1 : it->second;
    }
    void Enable(int nId, bool bEnable) override { m_enabled[nId] = bEnable; }
    void Focus(int nId) override { m_nFocus = nId; }
    void FocusSelected(int nId) override {
        m_nFocus = nId;
        m_nSelectedAll = nId;
    }
    int m_nSelectedAll = 0;  // the edit FocusSelected selected last
};

// Settings in memory; Flush can be made to fail.
class CMapSettings : public ISettings {
public:
    std::optional<std::string> Read(const std::string& strKey) const override {
        const auto it = m_values.find(strKey);
        return it == m_values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void Write(const std::string& strKey, const std::string& strValue) override {
        m_values[strKey] = strValue;
    }
    void Remove(const std::string& strKey) override { m_values.erase(strKey); }
    bool Flush() override {
        ++m_nFlushes;
        return m_bFlushWorks;
    }

    std::map<std::string, std::string> m_values;
    int m_nFlushes = 0;
    bool m_bFlushWorks = true;
};
