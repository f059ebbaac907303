// link_sender.cpp - the send dialog of a window with one peer.
#include "link_sender.h"

#include <cstdio>

#include "link_view.h"
#include "resource_ids.h"
#include "send_fields.h"
#include "send_text.h"
#include "utf8.h"

CLinkSender::CLinkSender(ILinkView& view, ISendPort& port) : m_view(view), m_port(port) {}

CLinkSender::~CLinkSender() {
    StopAll();
}

void CLinkSender::OnOpen(IInputControls& controls) {
    m_pControls = &controls;
    controls.SetChoices(IDC_INPUT_ENDING, LineEndingNames(), static_cast<int>(m_ending));
    controls.SetText(IDC_INPUT_INTERVAL, m_strInterval);
    ShowHistory();
    ShowActivity();
}

void CLinkSender::OnControl(int nId) {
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
                StopFile("文件发送已取消");
            } else {
                StartFile();
            }
            break;
        default:
            break;
    }
}

void CLinkSender::OnClose() {
    if (m_pControls != nullptr) {
        m_strInterval = m_pControls->Text(IDC_INPUT_INTERVAL);
    }
    m_pControls = nullptr;
    StopAll();
}

bool CLinkSender::ReadField(const std::string& strText, bool bHex, std::string& bytes,
                            std::string& strStatus) const {
    return ReadFieldBytes(bHex ? strText : WithLineEnding(strText, m_ending), bHex, bytes,
                          strStatus);
}

void CLinkSender::SetStatus(const std::string& strStatus) {
    if (m_pControls != nullptr) {
        m_pControls->SetText(IDC_INPUT_STATUS, strStatus);
    }
}

void CLinkSender::ShowActivity() {
    if (m_pControls == nullptr) {
        return;
    }
    m_pControls->SetText(IDC_INPUT_ACTIVITY, ActivityText());
    m_pControls->SetText(IDC_INPUT_REPEAT, m_bRepeating ? "停止定时" : "定时发送");
    m_pControls->SetText(IDC_INPUT_FILE, IsSendingFile() ? "取消发送" : "发送文件…");
}

void CLinkSender::ShowHistory() {
    if (m_pControls != nullptr) {
        m_pControls->SetChoices(IDC_INPUT_HISTORY, m_history.Labels(), -1);
    }
}

std::string CLinkSender::ActivityText() const {
    std::string strText;
    if (m_bRepeating) {
        strText = "定时发送：每 " + std::to_string(m_nRepeatMs) + " ms，已发送 " +
                  std::to_string(m_nRepeatSends) + " 次";
    }
    if (m_pFile) {
        const std::uint64_t nSize = m_pFile->Size();
        const std::uint64_t nPercent = nSize == 0 ? 100 : m_pFile->Sent() * 100 / nSize;
        strText += (strText.empty() ? "" : "；") + std::string("发送文件 ") +
                   std::to_string(nPercent) + "% (" + SizeText(m_pFile->Sent()) + " / " +
                   SizeText(nSize) + ")";
    }
    return strText;
}

void CLinkSender::Counted(std::size_t nBytes) {
    if (m_fnCountSent) {
        m_fnCountSent(nBytes);
    }
}

InputOutcome CLinkSender::SendNow(const std::string& strText, bool bHex) {
    InputOutcome outcome;
    if (IsSendingFile()) {
        outcome.strStatus = "正在发送文件：请等它发完或取消";
        return outcome;
    }
    std::string bytes;
    if (!ReadField(strText, bHex, bytes, outcome.strStatus)) {
        return outcome;
    }
    if (!strText.empty()) {
        m_history.Add({strText, bHex});
        ShowHistory();
    }
    if (!m_port.Ready(outcome.strStatus)) {
        return outcome;
    }
    if (m_port.Send(bytes, outcome.strStatus)) {
        Counted(bytes.size());
        outcome.strStatus = "已发送 " + std::to_string(bytes.size()) + " 字节";
    }
    return outcome;
}

void CLinkSender::StartRepeat() {
    IInputControls& controls = *m_pControls;
    std::string strStatus;
    if (IsSendingFile()) {
        SetStatus("正在发送文件：请等它发完或取消");
        return;
    }
    std::string bytes;
    if (!ReadField(controls.Text(IDC_INPUT_TEXT), controls.IsChecked(IDC_INPUT_HEX), bytes,
                   strStatus)) {
        SetStatus(strStatus);
        return;
    }
    const std::optional<int> nMs = ParseInterval(controls.Text(IDC_INPUT_INTERVAL), strStatus);
    if (!nMs) {
        SetStatus(strStatus);
        controls.Focus(IDC_INPUT_INTERVAL);
        return;
    }
    if (!m_port.Ready(strStatus)) {
        SetStatus(strStatus);
        return;
    }
    m_strInterval = controls.Text(IDC_INPUT_INTERVAL);
    m_bRepeating = true;
    m_repeatBytes = bytes;
    m_nRepeatMs = *nMs;
    m_nRepeatSends = 0;
    SetStatus("定时发送已开始：每 " + std::to_string(*nMs) + " ms，各 " +
              std::to_string(bytes.size()) + " 字节");
    m_view.StartTimer(kLinkTimerRepeat, *nMs);
    RepeatTurn();
}

void CLinkSender::StopRepeat(const std::string& strStatus) {
    if (!m_bRepeating) {
        return;
    }
    m_bRepeating = false;
    m_view.StopTimer(kLinkTimerRepeat);
    SetStatus(strStatus + "（已发送 " + std::to_string(m_nRepeatSends) + " 次）");
    ShowActivity();
}

void CLinkSender::RepeatTurn() {
    std::string strStatus;
    if (!m_port.Send(m_repeatBytes, strStatus)) {
        if (m_port.Waiting()) {
            SetStatus(strStatus);
        } else {
            StopRepeat(strStatus + "，定时发送已停止");
        }
        return;
    }
    ++m_nRepeatSends;
    Counted(m_repeatBytes.size());
    ShowActivity();
}

void CLinkSender::StartFile() {
    std::string strStatus;
    if (m_bRepeating) {
        SetStatus("定时发送进行中：请先停止");
        return;
    }
    if (!m_port.Ready(strStatus)) {
        SetStatus(strStatus);
        return;
    }
    FileRequest request{"发送文件", std::string(), false, {{"所有文件 (*)", "*"}}, true, {}};
    const std::optional<std::filesystem::path> path = m_view.ChooseFile(request);
    if (m_pControls == nullptr || !path || path->empty()) {
        return;
    }
    // The peer may have gone while the chooser was open.
    if (!m_port.Ready(strStatus)) {
        SetStatus(strStatus);
        return;
    }
    auto pFile = std::make_unique<CFileSender>();
    std::string strError;
    if (!pFile->Open(*path, strError)) {
        SetStatus("无法发送文件 " + Utf8OfPath(path->filename()) + "：" + strError);
        return;
    }
    if (pFile->Size() == 0) {
        SetStatus("文件为空：" + Utf8OfPath(path->filename()));
        return;
    }
    m_pFile = std::move(pFile);
    m_strFileName = Utf8OfPath(path->filename());
    SetStatus("正在发送文件：" + m_strFileName);
    m_nFilePeriodMs = kFileBusyMs;
    m_view.StartTimer(kLinkTimerFile, m_nFilePeriodMs);
    ShowActivity();
}

void CLinkSender::StopFile(const std::string& strStatus) {
    if (!m_pFile) {
        return;
    }
    m_view.StopTimer(kLinkTimerFile);
    SetStatus(strStatus + "：已发送 " + SizeText(m_pFile->Sent()) + " / " +
              SizeText(m_pFile->Size()));
    m_pFile.reset();
    ShowActivity();
}

void CLinkSender::FileTurn() {
    const auto deadline = m_clock() + kFileTurnBudget;
    CFileSender::Result result = CFileSender::Result::More;
    bool bTook = false;
    while (result == CFileSender::Result::More && m_clock() < deadline) {
        const std::uint64_t nBefore = m_pFile->Sent();
        result =
            m_pFile->Pump([this](const char* pData,
                                 std::size_t nCount) { return m_port.SendSome(pData, nCount); },
                          CFileSender::kPieceBytes);
        const std::uint64_t nGone = m_pFile->Sent() - nBefore;
        if (nGone > 0) {
            Counted(static_cast<std::size_t>(nGone));
            bTook = true;
        }
    }
    switch (result) {
        case CFileSender::Result::Done:
            StopFile("文件已发送");
            return;
        case CFileSender::Result::SendFailed:
            StopFile("文件发送失败");
            return;
        case CFileSender::Result::ReadFailed:
            StopFile("读取文件失败：" + m_strFileName);
            return;
        case CFileSender::Result::More:
        case CFileSender::Result::Full:
            break;
    }
    // A peer that reads nothing costs a wake every few milliseconds, not a busy loop.
    const int nPeriod = bTook ? kFileBusyMs : kFileStalledMs;
    if (nPeriod != m_nFilePeriodMs) {
        m_nFilePeriodMs = nPeriod;
        m_view.StartTimer(kLinkTimerFile, nPeriod);
    }
    ShowActivity();
}

void CLinkSender::OnTimer(int nTimer) {
    if (nTimer == kLinkTimerRepeat && m_bRepeating) {
        RepeatTurn();
    } else if (nTimer == kLinkTimerFile && m_pFile) {
        FileTurn();
    }
}

void CLinkSender::StopAll(const std::string& strWhy) {
    StopRepeat(strWhy);
    StopFile(strWhy);
}
