// client_session.cpp - the TCP client window's core.
#include "client_session.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "link_ids.h"
#include "recv_view.h"
#include "resource_ids.h"

namespace {

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CClientSession::CClientSession(ILinkView& view, LinkFactory newLink)
    : CLinkWindow(view), m_newLink(std::move(newLink)) {
    SetRowBytes(kRowBytes);
}

CClientSession::~CClientSession() {
    DropLink();
}

void CClientSession::Init(const ClientOptions& options) {
    m_view.SetControlText(IDC_LINK_HOST, options.strHost);
    m_view.SetControlText(IDC_LINK_PORT, options.strPort);
    m_view.SetChecked(IDC_LINK_RECONNECT, options.bReconnect);
    m_view.SetControlText(IDC_LINK_RECONNECT_SECS, options.strReconnectSecs);
    ApplyCommon(options.common);
    ShowState();
}

ClientOptions CClientSession::Options() const {
    ClientOptions options;
    options.strHost = m_view.ControlText(IDC_LINK_HOST);
    options.strPort = m_view.ControlText(IDC_LINK_PORT);
    options.bReconnect = m_view.IsChecked(IDC_LINK_RECONNECT);
    options.strReconnectSecs = m_view.ControlText(IDC_LINK_RECONNECT_SECS);
    options.common = CommonOptions();
    return options;
}

// ---------------------------------------------------------------------------------------------
// 连接 and 断开

void CClientSession::OnControl(int nId) {
    if (nId != IDC_LINK_CONNECT) {
        CLinkWindow::OnControl(nId);
        return;
    }
    if (m_state == State::Connecting || m_state == State::Connected || m_bReconnectPending) {
        Disconnect();
    } else {
        Connect();
    }
}

void CClientSession::Connect() {
    const std::string strHost = TrimBlanks(m_view.ControlText(IDC_LINK_HOST));
    if (strHost.empty()) {
        m_view.ShowBox(BoxKind::Warning, "请输入服务器地址");
        m_view.FocusControl(IDC_LINK_HOST);
        return;
    }
    const std::optional<int> nPort = ReadBoundedNumber(m_view.ControlText(IDC_LINK_PORT), 1, 65535);
    if (!nPort) {
        m_view.ShowBox(BoxKind::Warning, "端口号须为 1 到 65535 的数");
        m_view.FocusControl(IDC_LINK_PORT);
        return;
    }
    m_nReconnectSecs = 0;
    if (m_view.IsChecked(IDC_LINK_RECONNECT)) {
        const std::optional<int> nSecs =
            ReadBoundedNumber(m_view.ControlText(IDC_LINK_RECONNECT_SECS), 1, kMaxReconnectSecs);
        if (!nSecs) {
            m_view.ShowBox(BoxKind::Warning, "重连间隔须为 1 到 3600 秒");
            m_view.FocusControl(IDC_LINK_RECONNECT_SECS);
            return;
        }
        m_nReconnectSecs = *nSecs;
    }
    DropLink();
    m_bReconnectPending = false;
    m_view.StopTimer(kLinkTimerReconnect);
    m_pLink = m_newLink();
    const std::uint64_t nGeneration = ++m_nGeneration;
    m_state = State::Connecting;
    m_strTarget = HostPortText(strHost, *nPort);
    ShowState();

    // The receive events name the peer as the connect event found it, on the link's side.
    struct PeerName {
        std::mutex mtx;
        std::string text;
    };
    auto pPeerName = std::make_shared<PeerName>();
    IStreamLink::Events events;
    events.onConnect = [this, nGeneration, pPeerName](bool bOk, const std::string& strReason,
                                                      const LinkEndpoint& local,
                                                      const LinkEndpoint& peer) {
        {
            std::lock_guard<std::mutex> lock(pPeerName->mtx);
            pPeerName->text = EndpointText(peer);
        }
        Post([=, this] { ConnectDone(nGeneration, bOk, strReason, local, peer); });
    };
    events.onReceive = [this, nGeneration, pPeerName](const char* pData, std::size_t nCount) {
        std::string strPeer;
        {
            std::lock_guard<std::mutex> lock(pPeerName->mtx);
            strPeer = pPeerName->text;
        }
        Received(strPeer, pData, nCount, &m_exit, nGeneration);
    };
    events.onClosed = [this, nGeneration](const std::string& strReason) {
        Post([=, this] { LinkClosed(nGeneration, strReason); });
    };
    m_pLink->Connect(strHost, *nPort, kConnectTimeoutMs, std::move(events));
}

void CClientSession::DropLink() {
    if (!m_pLink) {
        return;
    }
    // A receive waiting for room in the queue goes on, so that Close can join it.
    m_exit.Set();
    ReleaseReceivers();
    m_pLink->Close();
    m_pLink.reset();
    RestoreReceivers();
    m_exit.Reset();
    ++m_nGeneration;
    m_bSendFailed = false;
    m_out.clear();
    if (m_bFlushing) {
        m_bFlushing = false;
        m_view.StopTimer(kLinkTimerFlush);
    }
}

void CClientSession::Disconnect() {
    DropLink();
    Sender().StopAll("连接已断开");
    m_bReconnectPending = false;
    m_view.StopTimer(kLinkTimerReconnect);
    m_state = State::Idle;
    m_strReason.clear();
    ShowState();
}

void CClientSession::ConnectDone(std::uint64_t nGeneration, bool bOk, const std::string& strReason,
                                 const LinkEndpoint& local, const LinkEndpoint& peer) {
    if (nGeneration != m_nGeneration) {
        return;
    }
    if (!bOk) {
        DropLink();
        m_state = State::Failed;
        m_strReason = strReason;
        ScheduleReconnect();
        ShowState();
        return;
    }
    m_state = State::Connected;
    m_local = local;
    m_peer = peer;
    m_nSinceMs = NowMs();
    ResetCounts();
    ShowState();
}

void CClientSession::LinkClosed(std::uint64_t nGeneration, const std::string& strReason) {
    if (nGeneration != m_nGeneration) {
        return;
    }
    DropLink();
    Sender().StopAll("连接已断开");
    m_state = State::Closed;
    m_strReason = strReason;
    ScheduleReconnect();
    ShowState();
}

void CClientSession::ScheduleReconnect() {
    m_bReconnectPending = m_nReconnectSecs > 0;
    if (m_bReconnectPending) {
        m_view.StartTimer(kLinkTimerReconnect, m_nReconnectSecs * 1000);
    }
}

void CClientSession::OnTimer(int nTimer) {
    if (nTimer == kLinkTimerReconnect) {
        m_view.StopTimer(kLinkTimerReconnect);
        if (m_bReconnectPending) {
            Connect();
        }
    } else if (nTimer == kLinkTimerFlush) {
        Flush();
    } else {
        CLinkWindow::OnTimer(nTimer);
    }
}

void CClientSession::Shutdown() {
    m_bReconnectPending = false;
    m_view.StopTimer(kLinkTimerReconnect);
    DropLink();
    CLinkWindow::Shutdown();
}

void CClientSession::ShowState() {
    const bool bIdle =
        m_state != State::Connecting && m_state != State::Connected && !m_bReconnectPending;
    m_view.SetControlText(IDC_LINK_CONNECT, bIdle ? "连接" : "断开");
    m_view.EnableControl(IDC_LINK_HOST, bIdle);
    m_view.EnableControl(IDC_LINK_PORT, bIdle);
    m_view.EnableControl(IDC_LINK_RECONNECT, bIdle);
    m_view.EnableControl(IDC_LINK_RECONNECT_SECS, bIdle);
    m_view.SetControlText(IDC_LINK_LOCAL,
                          m_state == State::Connected ? "本地 " + EndpointText(m_local) : "");
    UpdateStatus();
}

std::string CClientSession::StatusText() const {
    std::string strText;
    switch (m_state) {
        case State::Idle:
            strText = "未连接";
            break;
        case State::Connecting:
            strText = "正在连接 " + m_strTarget + "…";
            break;
        case State::Connected:
            return "已连接 " + EndpointText(m_peer) + "  |  自 " + DateTimeText(m_nSinceMs) +
                   "  |  " + TrafficText();
        case State::Failed:
            strText = "连接失败：" + (m_strReason.empty() ? std::string("原因不明") : m_strReason);
            break;
        case State::Closed:
            strText = "连接已断开" + (m_strReason.empty() ? std::string() : "：" + m_strReason);
            break;
    }
    if (m_bReconnectPending) {
        strText += "  |  " + std::to_string(m_nReconnectSecs) + " 秒后重连";
    }
    return strText;
}

// ---------------------------------------------------------------------------------------------
// Sending

bool CClientSession::Ready(std::string& strWhy) const {
    if (m_state != State::Connected || m_bSendFailed) {
        strWhy = "未连接";
        return false;
    }
    return true;
}

bool CClientSession::Send(const std::string& bytes, std::string& strStatus) {
    if (!Ready(strStatus)) {
        return false;
    }
    if (m_out.size() + bytes.size() > kMaxOutBytes) {
        strStatus = "发送缓冲已满：服务器没有接收";
        return false;
    }
    m_out += bytes;
    Flush();
    return true;
}

long CClientSession::SendSome(const char* pData, std::size_t nCount) {
    if (m_state != State::Connected || m_bSendFailed) {
        return -1;
    }
    // What waits goes first, so that a file's bytes never pass a send's.
    if (!m_out.empty()) {
        Flush();
        if (!m_out.empty()) {
            return 0;
        }
    }
    const long n = m_pLink->SendAvailable(pData, nCount);
    if (n < 0) {
        SendFailed();
    }
    return n;
}

void CClientSession::SendFailed() {
    if (m_bSendFailed) {
        return;
    }
    m_bSendFailed = true;
    // Later: the sender that asked is still running.
    const std::uint64_t nGeneration = m_nGeneration;
    Post([this, nGeneration] { LinkClosed(nGeneration, "发送失败"); });
}

void CClientSession::Flush() {
    while (!m_out.empty() && m_pLink && !m_bSendFailed) {
        const long n = m_pLink->SendAvailable(m_out.data(), m_out.size());
        if (n < 0) {
            SendFailed();
            return;
        }
        if (n == 0) {
            break;
        }
        m_out.erase(0, static_cast<std::size_t>(n));
    }
    const bool bWaiting = !m_out.empty();
    if (bWaiting != m_bFlushing) {
        m_bFlushing = bWaiting;
        if (bWaiting) {
            m_view.StartTimer(kLinkTimerFlush, kFlushMs);
        } else {
            m_view.StopTimer(kLinkTimerFlush);
        }
    }
}

bool CClientSession::SendReply(const RecvChunk& chunk, const std::string& bytes) {
    // What an earlier connection left in the queue is answered by nobody.
    if (chunk.nSerial != m_nGeneration) {
        return false;
    }
    std::string strStatus;
    return Send(bytes, strStatus);
}
