// udp_session.cpp - the UDP window's core.
#include "udp_session.h"

#include <algorithm>

#include "link_ids.h"
#include "resource_ids.h"

// The factory is only stored here. Each Bind asks it for a fresh link, so a closed link is never
// bound again.
CUdpSession::CUdpSession(ILinkView& view, LinkFactory newLink)
    : CLinkWindow(view), m_newLink(std::move(newLink)) {}

CUdpSession::~CUdpSession() {
    // Before the members its report would touch go.
    m_resolve.Abandon();
    // The call above is not redundant: Unbind returns early when there is no link and would then
    // leave a resolution alone.
    Unbind();
}

// Only fills the controls and binds nothing. From here on the controls hold the settings, and
// Bind, Target and Options read them when needed.
void CUdpSession::Init(const UdpOptions& options) {
    m_view.SetControlText(IDC_LINK_LOCAL_PORT, options.strLocalPort);
    m_view.SetControlText(IDC_LINK_HOST, options.strHost);
    m_view.SetControlText(IDC_LINK_PORT, options.strPort);
    m_view.SetChecked(IDC_LINK_ANSWER_LAST, options.bAnswerLast);
    m_view.SetChecked(IDC_LINK_BROADCAST, options.bBroadcast);
    ApplyCommon(options.common);
    ShowState();
}

// The ports come back as typed, unchecked, so a text that Bind would refuse survives a round trip
// through Init.
UdpOptions CUdpSession::Options() const {
    UdpOptions options;
    options.strLocalPort = m_view.ControlText(IDC_LINK_LOCAL_PORT);
    options.strHost = m_view.ControlText(IDC_LINK_HOST);
    options.strPort = m_view.ControlText(IDC_LINK_PORT);
    options.bAnswerLast = m_view.IsChecked(IDC_LINK_ANSWER_LAST);
    options.bBroadcast = m_view.IsChecked(IDC_LINK_BROADCAST);
    options.common = CommonOptions();
    return options;
}

// One button serves both ways: the link's presence decides whether a press closes or binds.
void CUdpSession::OnControl(int nId) {
    switch (nId) {
        case IDC_LINK_BIND:
            if (IsBound()) {
                Unbind();
                ShowState();
            } else {
                Bind();
            }
            break;
        case IDC_LINK_BROADCAST:
            ApplyBroadcast();
            break;
        default:
            CLinkWindow::OnControl(nId);
            break;
    }
}

// Builds the link in a local and makes it a member only once the bind succeeded, so IsBound never
// sees a half-made one. It must be called unbound, as OnControl does.
void CUdpSession::Bind() {
    const std::optional<int> nPort =
        ReadBoundedNumber(m_view.ControlText(IDC_LINK_LOCAL_PORT), 0, 65535);
    if (!nPort) {
        m_view.ShowBox(BoxKind::Warning, "本地端口须为 0 到 65535 的数（0：由系统选择）");
        m_view.FocusControl(IDC_LINK_LOCAL_PORT);
        return;
    }
    std::unique_ptr<IDatagramLink> pLink = m_newLink();
    // Marks the error reports of this link. If this bind gets 1, Unbind raises the number to 2,
    // and a report of the old link that is still on its way no longer matches and cannot close a
    // newer link.
    const std::uint64_t nGeneration = ++m_nGeneration;
    IDatagramLink::Events events;
    // The test looks at what is queued already, not at this datagram's size, so the queue may pass
    // the bound by the last datagram it took.
    events.onDatagram = [this](const char* pData, std::size_t nCount, const LinkEndpoint& from) {
        // A flood must not hold the socket's other senders back nor fill memory: past the
        // queue's bound the newest datagrams are counted and left out.
        if (Queue().Bytes() > CRecvQueue::kMaxPendingBytes) {
            ++m_nDropped;
            return;
        }
        Received(EndpointText(from), pData, nCount, nullptr);
    };
    events.onError = [this, nGeneration](const std::string& strReason) {
        // Unbind destroys the link, so the work goes through Post instead of being done in the
        // link's own callback. It also raises the generation, so a second report from the same
        // link is ignored.
        Post([this, nGeneration, strReason] {
            if (nGeneration == m_nGeneration) {
                Unbind();
                m_strFailure = "接收失败：" + strReason;
                ShowState();
            }
        });
    };
    std::string strReason;
    // On failure the local link goes away with the return and m_pLink stays empty. The reason
    // remains in the status line until a bind succeeds.
    if (!pLink->Bind(*nPort, std::move(events), strReason)) {
        m_strFailure = "绑定失败：" + strReason;
        ShowState();
        return;
    }
    m_pLink = std::move(pLink);
    // Asked of the link, not taken from the edit: with port 0 the system picks the port, and this
    // is the one to show.
    m_bound = m_pLink->BoundEndpoint();
    m_strFailure.clear();
    m_nDropped = 0;
    ResetCounts();
    // The box may have been ticked while unbound, when ApplyBroadcast does nothing, so its state
    // has to reach the new link here.
    ApplyBroadcast();
    ShowState();
}

// Does nothing without a link, so Shutdown and the destructor may both call it. A resolution, its
// held datagrams and running sends end with the link.
void CUdpSession::Unbind() {
    if (!m_pLink) {
        return;
    }
    m_pLink->Close();
    m_pLink.reset();
    ++m_nGeneration;
    StopResolving();
    Sender().StopAll("端口已关闭");
}

void CUdpSession::ApplyBroadcast() {
    if (!m_pLink) {
        return;
    }
    std::string strReason;
    const bool bOn = m_view.IsChecked(IDC_LINK_BROADCAST);
    // Only a refusal to switch on is told. The box is then cleared so that it does not promise
    // what the socket will not do.
    if (!m_pLink->SetBroadcast(bOn, strReason) && bOn) {
        m_view.SetChecked(IDC_LINK_BROADCAST, false);
        m_view.ShowBox(BoxKind::Warning, "无法允许广播：" + strReason);
    }
}

void CUdpSession::Shutdown() {
    m_resolve.Abandon();
    Unbind();
    CLinkWindow::Shutdown();
}

void CUdpSession::ShowState() {
    const bool bBound = IsBound();
    m_view.SetControlText(IDC_LINK_BIND, bBound ? "关闭" : "绑定");
    m_view.EnableControl(IDC_LINK_LOCAL_PORT, !bBound);
    m_view.SetControlText(IDC_LINK_LOCAL, bBound ? "本地 " + EndpointText(m_bound) : "");
    UpdateStatus();
}

std::string CUdpSession::StatusText() const {
    if (!IsBound()) {
        return m_strFailure.empty() ? "未绑定" : "未绑定（" + m_strFailure + "）";
    }
    std::string strText = "已绑定 " + EndpointText(m_bound) + "  |  " + TrafficText();
    if (m_nDropped.load() > 0) {
        strText += "  |  来不及显示而丢弃 " + std::to_string(m_nDropped.load()) + " 个数据报";
    }
    // A system that keeps no count gives -1, which fails this test, so the line then says nothing
    // about it.
    if (m_pLink->SystemDropped() > 0) {
        strText += "  |  系统丢弃 " + std::to_string(m_pLink->SystemDropped()) + " 个数据报";
    }
    if (!m_strResolveNote.empty()) {
        strText += "  |  " + m_strResolveNote;
    }
    return strText;
}

// ---------------------------------------------------------------------------------------------
// Sending

bool CUdpSession::Target(LinkEndpoint& to, std::string& strWhy) const {
    // With this box ticked the address and port edits are not read at all, so bad text in them
    // does not stop an answer.
    if (m_view.IsChecked(IDC_LINK_ANSWER_LAST)) {
        if (!m_lastSender) {
            strWhy = "还没有收到数据报：不知道回复给谁";
            return false;
        }
        to = *m_lastSender;
        return true;
    }
    const std::string strHost = TrimBlanks(m_view.ControlText(IDC_LINK_HOST));
    const std::optional<int> nPort = ReadBoundedNumber(m_view.ControlText(IDC_LINK_PORT), 1, 65535);
    if (strHost.empty()) {
        strWhy = "请输入目标地址";
        return false;
    }
    if (!nPort) {
        strWhy = "目标端口须为 1 到 65535 的数";
        return false;
    }
    to = {strHost, *nPort};
    return true;
}

// Checks that a target can be named, not that it resolves: an unresolved host name counts as
// ready, and the lookup starts with the send itself.
bool CUdpSession::Ready(std::string& strWhy) const {
    if (!IsBound()) {
        strWhy = "未绑定：请先绑定本地端口";
        return false;
    }
    LinkEndpoint to;
    return Target(to, strWhy);
}

// Expects an address that needs no lookup; Send and SendSome pass theirs through ResolveTarget
// first.
long CUdpSession::SendDatagram(const LinkEndpoint& to, const char* pData, std::size_t nCount,
                               std::string& strStatus) {
    if (!IsBound()) {
        strStatus = "未绑定：请先绑定本地端口";
        return -1;
    }
    const std::size_t nMax = m_pLink->MaxDatagram();
    bool bTooLarge = nCount > nMax;
    std::string strReason;
    // Too large is found in two ways. With an nMax of 1000, 1200 bytes never reach the link and
    // the text names the 1000; 900 bytes may still be refused by SendTo through bTooLarge, and
    // then no limit is named because nMax was not the one exceeded.
    const long n =
        bTooLarge ? -1 : m_pLink->SendTo(to.address, to.nPort, pData, nCount, strReason, bTooLarge);
    if (bTooLarge) {
        strStatus = "数据报过大：" + std::to_string(nCount) + " 字节超过此路径能发送的" +
                    (nCount > nMax ? "上限 " + std::to_string(nMax) + " 字节" : std::string()) +
                    "，未发送";
    } else if (n < 0) {
        strStatus = "发送失败：" + strReason;
    } else if (n == 0) {
        strStatus = "系统发送缓冲已满，未发送";
    }
    return n;
}

bool CUdpSession::Send(const std::string& bytes, std::string& strStatus) {
    LinkEndpoint to;
    if (!Target(to, strStatus)) {
        return false;
    }
    const LinkEndpoint named = to;
    if (!ResolveTarget(to, strStatus)) {
        // Only datagrams for the name being looked up wait, including the one that started the
        // lookup. The result is false even for a held one; Resolved counts it once it has really
        // gone.
        if (IsResolving() && m_strResolving == named.address && m_held.size() < kMaxHeld) {
            m_held.push_back({named, bytes});
        }
        return false;
    }
    return SendDatagram(to, bytes.data(), bytes.size(), strStatus) > 0;
}

long CUdpSession::SendSome(const char* pData, std::size_t nCount) {
    LinkEndpoint to;
    std::string strStatus;
    if (!Target(to, strStatus)) {
        return -1;
    }
    if (!ResolveTarget(to, strStatus)) {
        // The file waits as for a full buffer; a failed name stops it.
        return IsResolving() ? 0 : -1;
    }
    // Caps one datagram: of 2500 bytes offered, at most the first 1024 go out in this call.
    return SendDatagram(to, pData, std::min(nCount, kFileDatagram), strStatus);
}

// ---------------------------------------------------------------------------------------------
// Names: the system's resolver may take seconds, so it never runs on the owner's thread

namespace {

// Brackets are taken off for the test only, so "[::1]" is tried as "::1" while the caller's text
// stays as typed.
bool IsLiteral(const std::string& strHost) {
    std::string strLiteral = strHost;
    if (strLiteral.size() > 2 && strLiteral.front() == '[' && strLiteral.back() == ']') {
        strLiteral = strLiteral.substr(1, strLiteral.size() - 2);
    }
    netplat::Address address;
    return netplat::ParseAddress(strLiteral, 1, &address);
}

}  // namespace

// Tries the cheap answers first: a literal, then a name resolved before, then the lookup under
// way, and only then a new one. One name is looked up at a time. Only the address changes; the
// port stays.
bool CUdpSession::ResolveTarget(LinkEndpoint& to, std::string& strStatus) {
    if (IsLiteral(to.address)) {
        return true;
    }
    const auto it = m_resolved.find(to.address);
    if (it != m_resolved.end()) {
        to.address = it->second;
        return true;
    }
    if (IsResolving()) {
        strStatus = m_strResolving == to.address
                        ? "正在解析 " + to.address + "：解析完成后发送"
                        : "正在解析 " + m_strResolving + "：请稍后再发送到 " + to.address;
        return false;
    }
    // Ties the result to this lookup, as the generation does for links: a result posted under an
    // older number is dropped by Resolved.
    const std::uint64_t nJob = ++m_nResolveJob;
    const bool bStarted =
        m_resolve.Start(to.address, static_cast<std::uint16_t>(to.nPort), false,
                        [this, nJob](const netplat::Resolution& resolution) {
                            Post([this, nJob, resolution] { Resolved(nJob, resolution); });
                        });
    if (!bStarted) {
        strStatus = "无法解析地址 " + to.address + "：没有可用的线程";
        return false;
    }
    // Set only after the start succeeded, because a name here is what IsResolving goes by. Set
    // earlier, a failed start would leave every later name waiting.
    m_strResolving = to.address;
    m_strResolveNote = "正在解析 " + to.address;
    m_view.StartTimer(kLinkTimerResolve, kResolveTimeoutMs);
    UpdateStatus();
    strStatus = "正在解析 " + to.address + "：解析完成后发送";
    return false;
}

void CUdpSession::Resolved(std::uint64_t nJob, const netplat::Resolution& resolution) {
    if (nJob != m_nResolveJob || !IsResolving()) {
        return;  // abandoned or timed out meanwhile
    }
    if (resolution.addresses.empty()) {
        ResolveFailed("无法解析地址 " + m_strResolving + "：" + resolution.strReason);
        return;
    }
    // Copied because the member is cleared below, while the name is still needed as the map's key
    // and for the note.
    const std::string strName = m_strResolving;
    m_view.StopTimer(kLinkTimerResolve);
    m_strResolving.clear();
    // Bounded: names are typed by the operator, but a long session may try many.
    if (m_resolved.size() >= 64) {
        m_resolved.clear();
    }
    const std::string strLiteral = netplat::AddressText(resolution.addresses.front());
    m_resolved[strName] = strLiteral;
    m_strResolveNote = strName + " = " + strLiteral;
    std::deque<Held> held;
    // Takes the waiting datagrams out first, then sends them in the order they were given, each
    // with its own port and the literal in place of the name.
    held.swap(m_held);
    std::string strFailure;  // the last send's that did not go
    for (Held& one : held) {
        one.to.address = strLiteral;
        std::string strStatus;
        if (SendDatagram(one.to, one.bytes.data(), one.bytes.size(), strStatus) > 0) {
            CountSent(one.bytes.size());
        } else {
            strFailure = std::move(strStatus);
        }
    }
    if (!strFailure.empty()) {
        m_strResolveNote += "：" + strFailure;
    }
    UpdateStatus();
}

// The count is read before StopResolving empties the queue, and the note is written after it,
// since StopResolving clears the note too. Failed names are not remembered, so the next send tries
// again.
void CUdpSession::ResolveFailed(const std::string& strWhy) {
    const std::size_t nHeld = m_held.size();
    StopResolving();
    m_strResolveNote =
        strWhy + (nHeld > 0 ? "，" + std::to_string(nHeld) + " 个数据报未发送" : std::string());
    Sender().StopAll(strWhy);
    UpdateStatus();
}

void CUdpSession::StopResolving() {
    if (!IsResolving()) {
        return;
    }
    m_resolve.Abandon();
    // A result may already have been posted when the job is abandoned. With the number raised from
    // 4 to 5, the one posted for 4 is ignored even if another lookup has begun.
    ++m_nResolveJob;
    m_view.StopTimer(kLinkTimerResolve);
    m_strResolving.clear();
    m_held.clear();
    m_strResolveNote.clear();
}

void CUdpSession::OnTimer(int nTimer) {
    if (nTimer == kLinkTimerResolve) {
        // A tick that comes after the lookup has ended finds no name and is ignored.
        if (IsResolving()) {
            ResolveFailed("无法解析地址 " + m_strResolving + "：" +
                          std::to_string(kResolveTimeoutMs / 1000) + " 秒内没有结果");
        }
        return;
    }
    CLinkWindow::OnTimer(nTimer);
}

// The last sender follows the list, so a datagram dropped at the queue's bound never becomes the
// target. An address that does not parse leaves the previous sender in place.
void CUdpSession::ChunkListed(const RecvChunk& chunk) {
    if (std::optional<LinkEndpoint> from = ParseEndpointText(chunk.address)) {
        m_lastSender = std::move(from);
    }
}

// Answers the sender of this very chunk, whatever the target edits or the last sender say. The
// address comes from a received datagram, so no lookup is made.
bool CUdpSession::SendReply(const RecvChunk& chunk, const std::string& bytes) {
    const std::optional<LinkEndpoint> from = ParseEndpointText(chunk.address);
    std::string strStatus;
    return from && SendDatagram(*from, bytes.data(), bytes.size(), strStatus) > 0;
}
