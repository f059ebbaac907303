// link_sender.h - the send dialog (103) of a TCP client or UDP window: a send now with its line
// ending and the history, a send repeated every N ms, and a file in pieces that never wait for
// the peer. One peer, so no roster: the window's link is reached through the port.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console_view.h"
#include "file_sender.h"
#include "send_text.h"

class ILinkView;

// The link as the sender reaches it; owner's thread.
class ISendPort {
public:
    virtual ~ISendPort() = default;
    // Whether there is a peer to send to now; false with the status text.
    virtual bool Ready(std::string& strWhy) const = 0;
    // A whole send: false with the status text.
    virtual bool Send(const std::string& bytes, std::string& strStatus) = 0;
    // Never waits: the bytes taken now, 0 none, -1 failed.
    virtual long SendSome(const char* pData, std::size_t nCount) = 0;
    // A failed Send was only held back (a name still resolving): a periodic send skips the
    // turn instead of stopping.
    virtual bool Waiting() const { return false; }
};

// The window's timers, as ILinkView::StartTimer numbers them.
enum LinkTimer : int {
    kLinkTimerRepeat = 1,
    kLinkTimerFile = 2,
    kLinkTimerStatus = 3,
    kLinkTimerReconnect = 4,
    kLinkTimerFlush = 5,
    kLinkTimerResolve = 6,
};

class CLinkSender : public IInputHandler {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr auto kFileTurnBudget = std::chrono::milliseconds(8);
    static constexpr int kFileBusyMs = 1;
    static constexpr int kFileStalledMs = 10;

    // Both must outlive the sender.
    CLinkSender(ILinkView& view, ISendPort& port);
    ~CLinkSender() override;
    CLinkSender(const CLinkSender&) = delete;
    CLinkSender& operator=(const CLinkSender&) = delete;

    // The dialog's first button.
    InputOutcome SendNow(const std::string& strText, bool bHex);

    void OnOpen(IInputControls& controls) override;
    void OnControl(int nId) override;
    void OnClose() override;

    void OnTimer(int nTimer);
    // The peer went: every send stops.
    void StopAll(const std::string& strWhy = "发送已停止");

    std::string ActivityText() const;
    bool IsRepeating() const { return m_bRepeating; }
    bool IsSendingFile() const { return m_pFile != nullptr; }
    std::uint64_t RepeatSends() const { return m_nRepeatSends; }
    std::vector<std::string> History() const { return m_history.Saved(); }
    void SetHistory(const std::vector<std::string>& history) { m_history.Restore(history); }
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // Told of the bytes of every send that went.
    void SetSentCounter(std::function<void(std::size_t)> fnCount) {
        m_fnCountSent = std::move(fnCount);
    }

private:
    bool ReadField(const std::string& strText, bool bHex, std::string& bytes,
                   std::string& strStatus) const;
    void SetStatus(const std::string& strStatus);
    void ShowActivity();
    void ShowHistory();
    void Counted(std::size_t nBytes);
    void StartRepeat();
    void StopRepeat(const std::string& strStatus);
    void RepeatTurn();
    void StartFile();
    void StopFile(const std::string& strStatus);
    void FileTurn();

    ILinkView& m_view;
    ISendPort& m_port;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    IInputControls* m_pControls = nullptr;
    CSendHistory m_history;
    LineEnding m_ending = LineEnding::None;
    std::string m_strInterval = "1000";
    std::function<void(std::size_t)> m_fnCountSent;

    bool m_bRepeating = false;
    std::string m_repeatBytes;
    int m_nRepeatMs = 0;
    std::uint64_t m_nRepeatSends = 0;

    std::unique_ptr<CFileSender> m_pFile;
    std::string m_strFileName;
    int m_nFilePeriodMs = 0;
};
