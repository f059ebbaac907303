// fake_link.h - a front end and links for the link windows' tests: the view records what the
// session asks of it; the links record what the session does and let the test play the link's
// thread (or run one of its own).
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link.h"
#include "link_view.h"

class CFakeLinkView : public ILinkView {
public:
    std::map<int, std::string> m_text;
    std::map<int, bool> m_checked;
    std::map<int, bool> m_enabled;
    std::map<int, int> m_timers;
    std::vector<std::string> m_boxes;
    std::vector<std::size_t> m_selection;
    std::vector<FileRequest> m_fileRequests;
    std::optional<std::filesystem::path> m_chosenFile;
    std::function<void(const InputRequest&, const InputAction&)> m_onInput;
    ListViewState m_state;
    std::string m_strClipboard;
    std::size_t m_nRowsChanged = 0;
    std::size_t m_nFollows = 0;
    std::size_t m_nCleared = 0;
    std::atomic<int> m_nWakes{0};
    int m_nFocus = 0;

    void Wake() override { ++m_nWakes; }
    void StartTimer(int nTimer, int nMs) override { m_timers[nTimer] = nMs; }
    void StopTimer(int nTimer) override { m_timers.erase(nTimer); }
    void RowsChanged() override { ++m_nRowsChanged; }
    void SyncRows() override {}
    void RowsCleared() override {
        ++m_nCleared;
        m_selection.clear();
    }
    std::optional<std::size_t> SelectedEntry() const override {
        return m_selection.empty() ? std::nullopt : std::optional<std::size_t>(m_selection[0]);
    }
    std::vector<std::size_t> SelectedEntries() const override { return m_selection; }
    void SelectOnly(std::size_t n) override { m_selection = {n}; }
    void SelectAll() override {}
    ListViewState ViewState() const override { return m_state; }
    void FollowLastEntry() override { ++m_nFollows; }
    void ShowBox(BoxKind, const std::string& strText) override { m_boxes.push_back(strText); }
    std::optional<std::filesystem::path> ChooseFile(const FileRequest& request) override {
        m_fileRequests.push_back(request);
        return m_chosenFile;
    }
    void AskInput(const InputRequest& request, const InputAction& action) override {
        if (m_onInput) {
            m_onInput(request, action);
        }
    }
    void SetClipboard(const std::string& strText) override { m_strClipboard = strText; }
    void EnableControl(int nId, bool bEnable) override { m_enabled[nId] = bEnable; }
    bool IsChecked(int nId) const override {
        const auto it = m_checked.find(nId);
        return it != m_checked.end() && it->second;
    }
    void SetChecked(int nId, bool bChecked) override { m_checked[nId] = bChecked; }
    std::string ControlText(int nId) const override {
        const auto it = m_text.find(nId);
        return it == m_text.end() ? std::string() : it->second;
    }
    void SetControlText(int nId, const std::string& strText) override { m_text[nId] = strText; }
    void FocusControl(int nId) override { m_nFocus = nId; }
};

// What a test sees of a stream link once the session made it.
struct StreamLinkRecord {
    std::string strHost;
    int nPort = 0;
    int nTimeoutMs = 0;
    IStreamLink::Events events;
    std::string sent;
    // What SendAvailable takes per call from now on; -1: it fails.
    long nTake = 1 << 30;
    bool bClosed = false;
    // A thread of the test's that plays the link's receive thread; Close joins it.
    std::thread receiver;
};

class CFakeStreamLink : public IStreamLink {
public:
    explicit CFakeStreamLink(StreamLinkRecord& record) : m_record(record) {}
    ~CFakeStreamLink() override { Close(); }
    void Connect(const std::string& strHost, int nPort, int nTimeoutMs, Events events) override {
        m_record.strHost = strHost;
        m_record.nPort = nPort;
        m_record.nTimeoutMs = nTimeoutMs;
        m_record.events = std::move(events);
    }
    long SendAvailable(const char* pData, std::size_t nCount) override {
        if (m_record.nTake < 0) {
            return -1;
        }
        const std::size_t n = std::min(nCount, static_cast<std::size_t>(m_record.nTake));
        m_record.sent.append(pData, n);
        return static_cast<long>(n);
    }
    void Close() override {
        m_record.bClosed = true;
        if (m_record.receiver.joinable()) {
            m_record.receiver.join();
        }
    }

private:
    StreamLinkRecord& m_record;
};

struct DatagramLinkRecord {
    int nBoundPort = 40000;
    std::string strBindFailure;  // non-empty: Bind fails with it
    int nAskedPort = -1;
    IDatagramLink::Events events;
    std::vector<std::pair<LinkEndpoint, std::string>> sent;
    std::vector<bool> broadcast;  // every SetBroadcast, in order
    bool bBroadcastRefused = false;
    std::size_t nMax = 65507;
    std::size_t nPathMax = 65507;  // the link refuses beyond as too large
    long nResult = 1;              // 1: send it all; 0: no room; -1: fails
    bool bClosed = false;
};

class CFakeDatagramLink : public IDatagramLink {
public:
    explicit CFakeDatagramLink(DatagramLinkRecord& record) : m_record(record) {}
    bool Bind(int nPort, Events events, std::string& strReason) override {
        m_record.nAskedPort = nPort;
        if (!m_record.strBindFailure.empty()) {
            strReason = m_record.strBindFailure;
            return false;
        }
        m_record.events = std::move(events);
        return true;
    }
    int BoundPort() const override { return m_record.nBoundPort; }
    LinkEndpoint BoundEndpoint() const override { return {"::", m_record.nBoundPort}; }
    bool SetBroadcast(bool bOn, std::string& strReason) override {
        m_record.broadcast.push_back(bOn);
        if (bOn && m_record.bBroadcastRefused) {
            strReason = "Permission denied";
            return false;
        }
        return true;
    }
    std::size_t MaxDatagram() const override { return m_record.nMax; }
    long SendTo(const std::string& strHost, int nPort, const char* pData, std::size_t nCount,
                std::string& strReason, bool& bTooLarge) override {
        if (nCount > m_record.nPathMax) {
            bTooLarge = true;
            strReason = "Message too long";
            return -1;
        }
        if (m_record.nResult <= 0) {
            strReason = "Network is unreachable";
            return m_record.nResult;
        }
        m_record.sent.push_back({{strHost, nPort}, std::string(pData, nCount)});
        return static_cast<long>(nCount);
    }
    void Close() override { m_record.bClosed = true; }

private:
    DatagramLinkRecord& m_record;
};
