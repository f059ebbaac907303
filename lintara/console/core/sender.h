// sender.h - the send dialog's part of the session: a send now (with its line ending and the
// history), a send repeated every N ms, and a file sent in pieces that never wait for the
// peer. Both repeating and file sending run on the console's timers, on the owner's thread,
// and reach the clients only through the listener, which checks each one against its registry.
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

#include "client_roster.h"
#include "console_view.h"
#include "file_sender.h"
#include "send_text.h"
#include "timer_service.h"

class CTcpListener;

class CSender : public IInputHandler {
public:
    using ChooseFileFn = std::function<std::optional<std::filesystem::path>(const FileRequest&)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Everything given must outlive the sender. chooseFile runs the view's chooser as a modal
    // loop of the session.
    CSender(ITimers& timers, CTcpListener& listener, CClientRoster& roster,
            ChooseFileFn chooseFile);
    ~CSender() override;
    CSender(const CSender&) = delete;
    CSender& operator=(const CSender&) = delete;

    // The send dialog is about to open: to every client listed at each send, or to one.
    void Begin(bool bAll, const ClientEntry& target);
    // Its first button: the field's bytes, the line ending added to a text, to the targets.
    InputOutcome SendNow(const std::string& strText, bool bHex);

    // ---- IInputHandler (the send dialog)
    void OnOpen(IInputControls& controls) override;
    void OnControl(int nId) override;
    void OnClose() override;

    // ---- what the session reports (owner's thread)
    void OnTimer(int nTimer);
    // The client of that serial left the roster.
    void ClientGone(std::uint64_t nSerial);
    // The server closed or the session ends: every send stops.
    void StopAll();

    // What the status line shows of a repeated send or a file send; empty when idle.
    std::string ActivityText() const;
    // The entries sent, newest first, at most 20, as remembered between runs.
    std::vector<std::string> History() const { return m_history.Saved(); }
    // Told of every send that went, with its bytes (the status line's traffic).
    void SetSentCounter(std::function<void(std::size_t)> fnCount) {
        m_fnCountSent = std::move(fnCount);
    }
    void SetHistory(const std::vector<std::string>& history);

    bool IsRepeating() const { return m_bRepeating; }
    bool IsSendingFile() const { return !m_files.empty(); }
    // Sends of the repeated send that a client took, and those that failed.
    std::uint64_t RepeatSends() const { return m_nRepeatSends; }
    std::uint64_t RepeatFailures() const { return m_nRepeatFailures; }
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // How long one timer turn of a file send may hand bytes to the connections.
    static constexpr auto kFileTurnBudget = std::chrono::milliseconds(8);
    // The file timer's period while the connections take bytes, and while they take none.
    static constexpr int kFileBusyMs = 1;
    static constexpr int kFileStalledMs = 10;

private:
    struct FileTarget {
        ClientEntry entry;
        CFileSender file;
        bool bDone = false;
        bool bFailed = false;
    };

    // The field's bytes with the dialog's line ending; false with the status text.
    bool ReadField(const std::string& strText, bool bHex, std::string& bytes,
                   std::string& strStatus) const;
    std::vector<ClientEntry> Targets() const;
    void Remember(const std::string& strText, bool bHex);

    void StartRepeat();
    void StopRepeat(const std::string& strStatus);
    void RepeatTurn();

    void StartFile();
    void StopFile(const std::string& strStatus);
    void FileTurn();
    std::string FileEndStatus() const;

    void SetStatus(const std::string& strStatus);
    void ShowActivity(bool bNow);
    void ShowHistory();
    // A send to that client went: its counts and the status line's.
    void Counted(std::uint64_t nSerial, std::size_t nBytes);

    ITimers& m_timers;
    CTcpListener& m_listener;
    CClientRoster& m_roster;
    ChooseFileFn m_chooseFile;
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };

    IInputControls* m_pControls = nullptr;  // while the send dialog is open
    bool m_bAll = false;
    ClientEntry m_target;
    CSendHistory m_history;
    std::function<void(std::size_t)> m_fnCountSent;
    LineEnding m_ending = LineEnding::None;
    std::string m_strInterval = "1000";

    bool m_bRepeating = false;
    bool m_bRepeatAll = false;
    ClientEntry m_repeatTarget;
    std::string m_repeatBytes;
    int m_nRepeatMs = 0;
    std::uint64_t m_nRepeatSends = 0;
    std::uint64_t m_nRepeatFailures = 0;

    std::vector<std::unique_ptr<FileTarget>> m_files;
    std::string m_strFileName;
    int m_nFilePeriodMs = 0;
    std::chrono::steady_clock::time_point m_activityShown{};
};
