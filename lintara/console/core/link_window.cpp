// link_window.cpp - the parts both link windows share.
#include "link_window.h"

#include <utility>

#include "link_ids.h"
#include "list_policy.h"
#include "resource_ids.h"
#include "send_text.h"
#include "status_line.h"

namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CLinkWindow::CLinkWindow(ILinkView& view)
    : m_view(view),
      m_roles(view, [this](std::function<void()> fn) { Post(std::move(fn)); }),
      m_boxes(m_roles, m_roles),
      m_recv(m_roles, m_roles, m_boxes),
      m_sender(view, *this) {
    m_sender.SetSentCounter([this](std::size_t nBytes) { CountSent(nBytes); });
    m_view.StartTimer(kLinkTimerStatus, kStatusTickMs);
}

CLinkWindow::~CLinkWindow() {
    m_queue.Release();
}

void CLinkWindow::Shutdown() {
    if (m_bShutDown) {
        return;
    }
    m_bShutDown = true;
    m_sender.StopAll();
    m_view.StopTimer(kLinkTimerStatus);
    m_recv.StopRecording();
}

void CLinkWindow::SetClock(std::function<std::chrono::steady_clock::time_point()> clock) {
    m_clock = clock;
    m_sender.SetClock(std::move(clock));
}

void CLinkWindow::ApplyCommon(const LinkCommonOptions& options) {
    m_common = options;
    m_recv.SetView({options.bShowTime, options.bShowHex});
    m_view.SetChecked(IDC_CHECK_AUTOREPLY, options.bAutoReply);
    m_sender.SetHistory(options.history);
}

LinkCommonOptions CLinkWindow::CommonOptions() const {
    LinkCommonOptions options = m_common;
    options.bShowTime = m_recv.View().bTime;
    options.bShowHex = m_recv.View().bHex;
    options.history = m_sender.History();
    return options;
}

// ---------------------------------------------------------------------------------------------
// What the link's threads hand over

void CLinkWindow::Post(std::function<void()> fn) {
    bool bWake = false;
    {
        std::lock_guard<std::mutex> lock(m_mtxPosted);
        m_posted.push_back(std::move(fn));
        bWake = !m_bWakePosted;
        m_bWakePosted = true;
    }
    if (bWake) {
        m_view.Wake();
    }
}

void CLinkWindow::Received(const std::string& address, const char* pData, std::size_t nCount,
                           const netplat::CAutoEvent* pExit, std::uint64_t nTag) {
    RecvChunk chunk;
    chunk.nSerial = nTag;
    chunk.nTimeMs = NowMs();
    chunk.address = address;
    chunk.bytes.assign(pData, nCount);
    if (m_queue.Push(std::move(chunk), pExit)) {
        m_view.Wake();
    }
}

bool CLinkWindow::OnWake() {
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard<std::mutex> lock(m_mtxPosted);
        posted.swap(m_posted);
        m_bWakePosted = false;
    }
    for (const std::function<void()>& fn : posted) {
        fn();
    }
    if (m_bInBatch) {
        return true;
    }
    m_bInBatch = true;
    const auto deadline = m_clock() + kBatchBudget;
    std::size_t nBytes = 0;
    bool bListed = false;
    bool bMore = true;
    while (bMore && nBytes < kBatchMaxBytes && m_clock() < deadline) {
        const std::vector<RecvChunk> batch = m_queue.Take(kBatchTake);
        for (const RecvChunk& chunk : batch) {
            nBytes += CRecvQueue::Cost(chunk);
            HandleChunk(chunk);
        }
        bListed = bListed || !batch.empty();
        bMore = m_queue.HasMore();
    }
    if (bListed) {
        // An operator who scrolled up or selected a line keeps the view.
        const ListViewState state = m_view.ViewState();
        if (LastEntryInView(state) && !state.bSelection) {
            m_view.FollowLastEntry();
        }
        m_view.RowsChanged();
    }
    m_bInBatch = false;
    return bMore;
}

void CLinkWindow::HandleChunk(const RecvChunk& chunk) {
    const std::string_view bytes = chunk.bytes;
    if (m_nRowBytes == 0 || bytes.size() <= m_nRowBytes) {
        ListRow(chunk, bytes);
        return;
    }
    for (std::size_t nAt = 0; nAt < bytes.size(); nAt += m_nRowBytes) {
        ListRow(chunk, bytes.substr(nAt, m_nRowBytes));
    }
}

void CLinkWindow::ListRow(const RecvChunk& chunk, std::string_view bytes) {
    std::string strError;
    if (!m_log.Append(chunk.nTimeMs, chunk.address, bytes, strError)) {
        // Not inside the batch: a box there would run the event loop under it.
        const std::string strText = "接收转向文件失败：" + strError + "\n" + m_strRecordPath;
        Post([this, strText] { m_view.ShowBox(BoxKind::Warning, strText); });
    }
    ++m_nChunksIn;
    m_nBytesIn += bytes.size();
    ChunkListed(chunk);
    if (m_common.bAutoReply && SendReply(chunk, m_common.reply)) {
        CountSent(m_common.reply.size());
    }
}

// ---------------------------------------------------------------------------------------------
// Timers, controls, commands

void CLinkWindow::OnTimer(int nTimer) {
    if (nTimer == kLinkTimerStatus) {
        UpdateStatus();
    } else {
        m_sender.OnTimer(nTimer);
    }
}

void CLinkWindow::UpdateStatus() {
    const std::string strText = StatusText();
    if (!m_bStatusShown || strText != m_strStatusShown) {
        m_view.SetControlText(IDC_STATUS_LINE, strText);
        m_strStatusShown = strText;
        m_bStatusShown = true;
    }
}

void CLinkWindow::ResetCounts() {
    m_nChunksIn = m_nBytesIn = m_nChunksOut = m_nBytesOut = 0;
}

std::string CLinkWindow::TrafficText() const {
    std::string strText = TrafficCountsText(m_nChunksIn, m_nBytesIn, m_nChunksOut, m_nBytesOut);
    const std::string strActivity = m_sender.ActivityText();
    if (!strActivity.empty()) {
        strText += "  |  " + strActivity;
    }
    return strText;
}

void CLinkWindow::OnControl(int nId) {
    switch (nId) {
        case IDC_CHECK_AUTOREPLY:
            // The window's own state: a reply never reads the widget on the receive path.
            m_common.bAutoReply = m_view.IsChecked(IDC_CHECK_AUTOREPLY);
            break;
        case IDC_BTN_CLEAR:
            m_recv.Clear();
            break;
        case IDC_LINK_SEND:
            OpenSendDialog();
            break;
        case IDC_LINK_REPLY_TEXT:
            OpenReplyDialog();
            break;
        default:
            break;
    }
}

const CCommandTable<CLinkWindow>& CLinkWindow::Commands() {
    static const CCommandTable<CLinkWindow> s_table(RecvCommandRows<CLinkWindow>());
    return s_table;
}

bool CLinkWindow::RunCommand(int nId) {
    return Commands().Run(*this, nId);
}

bool CLinkWindow::HandleKey(int nKey, unsigned nMods, bool bFocusInEdit) {
    return Commands().RunKey(*this, nKey, nMods, bFocusInEdit);
}

std::vector<MenuEntry> CLinkWindow::ContextMenu(int nControl) const {
    if (nControl != IDC_LIST_RECV) {
        return {};
    }
    return Commands().Menu(
        *this, {ID_RECV_COPY, ID_RECV_SELECT_ALL, 0, ID_RECV_SHOW_TIME, ID_RECV_SHOW_HEX, 0,
                ID_RECV_FIND, ID_RECV_FIND_NEXT, 0, ID_RECV_SAVE, ID_RECV_TO_FILE});
}

// ---------------------------------------------------------------------------------------------
// The send and reply dialogs

void CLinkWindow::OpenSendDialog() {
    const InputRequest request{IDD_SEND, "发送", std::string(), false, &m_sender};
    m_view.AskInput(request, [this](const std::string& strText, bool bHex) {
        return m_sender.SendNow(strText, bHex);
    });
}

void CLinkWindow::OpenReplyDialog() {
    const bool bText = IsPlainText(m_common.reply);
    const InputRequest request{IDD_REPLY, "回复内容",
                               bText ? m_common.reply : HexBytes(m_common.reply), !bText, nullptr};
    m_view.AskInput(request, [this](const std::string& strText, bool bHex) {
        InputOutcome outcome;
        std::string bytes;
        if (!ReadFieldBytes(strText, bHex, bytes, outcome.strStatus)) {
            if (strText.empty()) {
                outcome.strStatus = "回复内容不能为空";
            }
            return outcome;
        }
        m_common.reply = bytes;
        outcome.bDone = true;
        return outcome;
    });
}
