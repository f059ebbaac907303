// sender.cpp - the send dialog's part: send now, the history, the repeated send, a file.
#include "sender.h"

#include <algorithm>
#include <cstdio>

#include "resource_ids.h"
#include "send_fields.h"
#include "tcplistener.h"
#include "utf8.h"

namespace {

// The activity line of the dialog changes at most this often: a repeated send every 10 ms
// would otherwise relayout it every 10 ms.
constexpr auto kActivityEvery = std::chrono::milliseconds(200);
// What one file turn hands one connection before it is the next one's turn.
constexpr std::size_t kFileSlice = std::size_t{1024} * 1024;

template <class... Args>
std::string Format(const char* pszFormat, Args... args) {
    char sz[256];
    std::snprintf(sz, sizeof sz, pszFormat, args...);
    return sz;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CSender::CSender(ITimers& timers, CTcpListener& listener, CClientRoster& roster,
                 ChooseFileFn chooseFile)
    : m_timers(timers),
      m_listener(listener),
      m_roster(roster),
      m_chooseFile(std::move(chooseFile)) {}

CSender::~CSender() {
    StopAll();
}

void CSender::SetHistory(const std::vector<std::string>& history) {
    m_history.Restore(history);
    ShowHistory();
}

void CSender::Begin(bool bAll, const ClientEntry& target) {
    m_bAll = bAll;
    m_target = target;
}

// ---------------------------------------------------------------------------------------------
// The dialog

void CSender::OnOpen(IInputControls& controls) {
    m_pControls = &controls;
    controls.SetChoices(IDC_INPUT_ENDING, LineEndingNames(), static_cast<int>(m_ending));
    controls.SetText(IDC_INPUT_INTERVAL, m_strInterval);
    ShowHistory();
    ShowActivity(true);
}

void CSender::OnControl(int nId) {
    if (m_pControls == nullptr) {
        return;
    }
    IInputControls& controls = *m_pControls;
    if (OnSendFieldControl(controls, nId, m_history, m_ending)) {
        return;
    }
    switch (nId) {
        case IDC_INPUT_REPEAT:
            if (m_bRepeating) {
                StopRepeat("定时发送已停止");
            } else {
                StartRepeat();
            }
            break;
        case IDC_INPUT_FILE:
            if (IsSendingFile()) {
                StopFile("文件发送已取消：" + FileEndStatus());
            } else {
                StartFile();
            }
            break;
        default:
            break;
    }
}

void CSender::OnClose() {
    if (m_pControls != nullptr) {
        m_strInterval = m_pControls->Text(IDC_INPUT_INTERVAL);
    }
    m_pControls = nullptr;
    StopAll();
}

void CSender::SetStatus(const std::string& strStatus) {
    if (m_pControls != nullptr) {
        m_pControls->SetText(IDC_INPUT_STATUS, strStatus);
    }
}

void CSender::ShowActivity(bool bNow) {
    if (m_pControls == nullptr) {
        return;
    }
    const auto now = m_clock();
    if (!bNow && now - m_activityShown < kActivityEvery) {
        return;
    }
    m_activityShown = now;
    m_pControls->SetText(IDC_INPUT_ACTIVITY, ActivityText());
    m_pControls->SetText(IDC_INPUT_REPEAT, m_bRepeating ? "停止定时" : "定时发送");
    m_pControls->SetText(IDC_INPUT_FILE, IsSendingFile() ? "取消发送" : "发送文件…");
}

void CSender::ShowHistory() {
    if (m_pControls != nullptr) {
        m_pControls->SetChoices(IDC_INPUT_HISTORY, m_history.Labels(), -1);
    }
}

std::string CSender::ActivityText() const {
    std::string strText;
    if (m_bRepeating) {
        strText = Format("定时发送：每 %d ms 发往", m_nRepeatMs) +
                  (m_bRepeatAll ? std::string("全部客户端") : " " + m_repeatTarget.address) +
                  Format("，已发送 %llu 次", static_cast<unsigned long long>(m_nRepeatSends));
        if (m_nRepeatFailures > 0) {
            strText += Format("，失败 %llu 次", static_cast<unsigned long long>(m_nRepeatFailures));
        }
    }
    if (IsSendingFile()) {
        std::uint64_t nSize = 0, nSent = 0;
        for (const auto& pTarget : m_files) {
            nSize += pTarget->file.Size();
            nSent += pTarget->file.Sent();
        }
        const int nPercent = nSize == 0 ? 100 : static_cast<int>(nSent * 100 / nSize);
        strText += (strText.empty() ? "" : "；") + Format("发送文件 %d%% (%s / %s)", nPercent,
                                                          SizeText(nSent).c_str(),
                                                          SizeText(nSize).c_str());
    }
    return strText;
}

// ---------------------------------------------------------------------------------------------
// Send now

std::vector<ClientEntry> CSender::Targets() const {
    if (m_bAll) {
        return m_roster.Entries();
    }
    // Listed or not: once it has gone the listener refuses it, and the status says so.
    return {m_target};
}

bool CSender::ReadField(const std::string& strText, bool bHex, std::string& bytes,
                        std::string& strStatus) const {
    const std::string strSent = bHex ? strText : WithLineEnding(strText, m_ending);
    return ReadFieldBytes(strSent, bHex, bytes, strStatus);
}

void CSender::Remember(const std::string& strText, bool bHex) {
    if (!strText.empty()) {
        m_history.Add({strText, bHex});
        ShowHistory();
    }
}

InputOutcome CSender::SendNow(const std::string& strText, bool bHex) {
    InputOutcome outcome;
    if (IsSendingFile()) {
        // Its bytes would land inside the file's.
        outcome.strStatus = "正在发送文件：请等它发完或取消";
        return outcome;
    }
    std::string bytes;
    if (!ReadField(strText, bHex, bytes, outcome.strStatus)) {
        return outcome;
    }
    Remember(strText, bHex);
    const std::vector<ClientEntry> to = Targets();
    std::size_t nFailed = 0;
    for (const ClientEntry& entry : to) {
        if (m_listener.SendToClient(entry.pClient, entry.nSerial, bytes.data(),
                                    static_cast<int>(bytes.size())) == 1) {
            Counted(entry.nSerial, bytes.size());
        } else {
            ++nFailed;
        }
    }
    outcome.strStatus = SendStatusText(m_bAll, to.size(), nFailed, bytes.size());
    return outcome;
}

// ---------------------------------------------------------------------------------------------
// The repeated send

void CSender::StartRepeat() {
    IInputControls& controls = *m_pControls;
    std::string strStatus;
    if (IsSendingFile()) {
        SetStatus("正在发送文件：请等它发完或取消");
        return;
    }
    const std::string strText = controls.Text(IDC_INPUT_TEXT);
    const bool bHex = controls.IsChecked(IDC_INPUT_HEX);
    std::string bytes;
    if (!ReadField(strText, bHex, bytes, strStatus)) {
        SetStatus(strStatus);
        return;
    }
    const std::optional<int> nMs = ParseInterval(controls.Text(IDC_INPUT_INTERVAL), strStatus);
    if (!nMs) {
        SetStatus(strStatus);
        controls.Focus(IDC_INPUT_INTERVAL);
        return;
    }
    if (m_bAll ? m_roster.Count() == 0 : m_roster.Find(m_target.nSerial) < 0) {
        SetStatus(m_bAll ? "当前没有连接" : "连接已断开");
        return;
    }
    Remember(strText, bHex);
    m_strInterval = controls.Text(IDC_INPUT_INTERVAL);
    m_bRepeating = true;
    m_bRepeatAll = m_bAll;
    m_repeatTarget = m_target;
    m_repeatBytes = bytes;
    m_nRepeatMs = *nMs;
    m_nRepeatSends = m_nRepeatFailures = 0;
    SetStatus(Format("定时发送已开始：每 %d ms，各 %zu 字节", *nMs, bytes.size()));
    m_timers.StartTimer(kTimerRepeat, *nMs);
    RepeatTurn();
    ShowActivity(true);
}

void CSender::StopRepeat(const std::string& strStatus) {
    if (!m_bRepeating) {
        return;
    }
    m_bRepeating = false;
    m_timers.StopTimer(kTimerRepeat);
    SetStatus(strStatus +
              Format("（已发送 %llu 次）", static_cast<unsigned long long>(m_nRepeatSends)));
    ShowActivity(true);
}

void CSender::RepeatTurn() {
    const std::vector<ClientEntry> to =
        m_bRepeatAll ? m_roster.Entries() : std::vector<ClientEntry>{m_repeatTarget};
    for (const ClientEntry& entry : to) {
        if (m_listener.SendToClient(entry.pClient, entry.nSerial, m_repeatBytes.data(),
                                    static_cast<int>(m_repeatBytes.size())) == 1) {
            Counted(entry.nSerial, m_repeatBytes.size());
            ++m_nRepeatSends;
        } else {
            ++m_nRepeatFailures;
        }
    }
    if (!m_bRepeatAll && m_nRepeatFailures > 0) {
        StopRepeat("发送失败，定时发送已停止");
        return;
    }
    ShowActivity(false);
}

// ---------------------------------------------------------------------------------------------
// A file

void CSender::StartFile() {
    if (m_bRepeating) {
        SetStatus("定时发送进行中：请先停止");
        return;
    }
    if (m_bAll ? m_roster.Count() == 0 : m_roster.Find(m_target.nSerial) < 0) {
        SetStatus(m_bAll ? "当前没有连接" : "连接已断开");
        return;
    }
    FileRequest request{"发送文件", std::string(), false, {{"所有文件 (*)", "*"}}, true, {}};
    const std::optional<std::filesystem::path> path = m_chooseFile(request);
    if (m_pControls == nullptr || !path || path->empty()) {
        return;
    }
    // The clients of now: some may have gone while the chooser was open.
    std::vector<std::unique_ptr<FileTarget>> files;
    for (const ClientEntry& entry : Targets()) {
        if (m_roster.Find(entry.nSerial) < 0) {
            continue;
        }
        auto pTarget = std::make_unique<FileTarget>();
        pTarget->entry = entry;
        std::string strError;
        if (!pTarget->file.Open(*path, strError)) {
            // One line: the status has room for no second one.
            SetStatus("无法发送文件 " + Utf8OfPath(path->filename()) + "：" + strError);
            return;
        }
        if (pTarget->file.Size() == 0) {
            SetStatus("文件为空：" + Utf8OfPath(path->filename()));
            return;
        }
        files.push_back(std::move(pTarget));
    }
    if (files.empty()) {
        SetStatus(m_bAll ? "当前没有连接" : "连接已断开");
        return;
    }
    m_files = std::move(files);
    m_strFileName = Utf8OfPath(path->filename());
    SetStatus("正在发送文件：" + m_strFileName);
    m_nFilePeriodMs = kFileBusyMs;
    m_timers.StartTimer(kTimerFile, m_nFilePeriodMs);
    ShowActivity(true);
}

std::string CSender::FileEndStatus() const {
    std::size_t nFailed = 0;
    std::uint64_t nSent = 0, nSize = 0;
    for (const auto& pTarget : m_files) {
        nFailed += pTarget->bFailed ? 1 : 0;
        nSent += pTarget->file.Sent();
        nSize += pTarget->file.Size();
    }
    std::string strText = "已发送 " + SizeText(nSent) + " / " + SizeText(nSize);
    if (nFailed > 0) {
        strText += Format("，%zu 个连接中有 %zu 个失败", m_files.size(), nFailed);
    }
    return strText;
}

void CSender::StopFile(const std::string& strStatus) {
    if (m_files.empty()) {
        return;
    }
    m_timers.StopTimer(kTimerFile);
    SetStatus(strStatus);
    m_files.clear();
    ShowActivity(true);
}

void CSender::FileTurn() {
    const auto deadline = m_clock() + kFileTurnBudget;
    bool bTook = false;
    bool bMore = true;
    bool bReadFailed = false;
    // Round the connections, a slice each, while any still takes bytes and time is left.
    while (bMore && !bReadFailed && m_clock() < deadline) {
        bMore = false;
        for (const auto& pTarget : m_files) {
            if (pTarget->bDone || pTarget->bFailed) {
                continue;
            }
            const ClientEntry& entry = pTarget->entry;
            const std::uint64_t nBefore = pTarget->file.Sent();
            const CFileSender::Result result = pTarget->file.Pump(
                [&](const char* pData, std::size_t nCount) {
                    return m_listener.SendAvailableToClient(entry.pClient, entry.nSerial, pData,
                                                            nCount);
                },
                kFileSlice);
            const std::uint64_t nGone = pTarget->file.Sent() - nBefore;
            if (nGone > 0) {
                Counted(entry.nSerial, static_cast<std::size_t>(nGone));
                bTook = true;
            }
            switch (result) {
                case CFileSender::Result::More:
                    bMore = true;
                    break;
                case CFileSender::Result::Full:
                    break;
                case CFileSender::Result::Done:
                    pTarget->bDone = true;
                    break;
                case CFileSender::Result::SendFailed:
                    pTarget->bFailed = true;
                    break;
                case CFileSender::Result::ReadFailed:
                    bReadFailed = true;
                    break;
            }
            if (bReadFailed) {
                break;
            }
        }
    }
    if (bReadFailed) {
        StopFile("读取文件失败：" + m_strFileName + "，" + FileEndStatus());
        return;
    }
    const bool bOpen = std::any_of(m_files.begin(), m_files.end(),
                                   [](const auto& p) { return !p->bDone && !p->bFailed; });
    if (!bOpen) {
        const bool bFailed =
            std::any_of(m_files.begin(), m_files.end(), [](const auto& p) { return p->bFailed; });
        StopFile((bFailed ? "文件发送失败：" : "文件已发送：") + FileEndStatus());
        return;
    }
    // A peer that reads nothing costs a wake every few milliseconds, not a busy loop.
    const int nPeriod = bTook ? kFileBusyMs : kFileStalledMs;
    if (nPeriod != m_nFilePeriodMs) {
        m_nFilePeriodMs = nPeriod;
        m_timers.StartTimer(kTimerFile, nPeriod);
    }
    ShowActivity(false);
}

// ---------------------------------------------------------------------------------------------
// What the session reports

void CSender::OnTimer(int nTimer) {
    if (nTimer == kTimerRepeat && m_bRepeating) {
        RepeatTurn();
    } else if (nTimer == kTimerFile && IsSendingFile()) {
        FileTurn();
    }
}

void CSender::Counted(std::uint64_t nSerial, std::size_t nBytes) {
    m_roster.CountSent(nSerial, nBytes);
    if (m_fnCountSent) {
        m_fnCountSent(nBytes);
    }
}

void CSender::ClientGone(std::uint64_t nSerial) {
    if (m_bRepeating &&
        (m_bRepeatAll ? m_roster.Count() == 0 : m_repeatTarget.nSerial == nSerial)) {
        StopRepeat(m_bRepeatAll ? "没有连接了，定时发送已停止" : "连接已断开，定时发送已停止");
    }
    for (const auto& pTarget : m_files) {
        if (pTarget->entry.nSerial == nSerial && !pTarget->bDone) {
            pTarget->bFailed = true;
        }
    }
    if (IsSendingFile() && std::all_of(m_files.begin(), m_files.end(),
                                       [](const auto& p) { return p->bDone || p->bFailed; })) {
        StopFile("连接已断开，文件发送已停止：" + FileEndStatus());
    }
}

void CSender::StopAll() {
    StopRepeat("定时发送已停止");
    StopFile("文件发送已停止：" + (IsSendingFile() ? FileEndStatus() : std::string()));
}
