// net_links.cpp - adapters from the link windows' link interface to the server library's.
#include "net_links.h"

#include <chrono>

namespace {

LinkEndpoint EndpointOf(const netplat::Address& address) {
    return {netplat::AddressText(address), address.nPort};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCP client

CNetStreamLink::CNetStreamLink() {
    m_link.m_pOwner = this;
    // One read, one wake of nobody and one queue entry per 64 KiB, not per row: a read of
    // 1 KiB at a time left the link's thread the slowest part of a fast stream.
    m_link.m_nChunkBytes = CTcpClientLink::kMaxChunkBytes;
    m_link.m_pfnOnConnected = &CNetStreamLink::OnConnected;
    m_link.m_pfnOnConnectFailed = &CNetStreamLink::OnConnectFailed;
    m_link.m_pfnOnReceive = &CNetStreamLink::OnReceive;
    m_link.m_pfnOnError = &CNetStreamLink::OnError;
    m_link.m_pfnOnClosed = &CNetStreamLink::OnClosed;
}

CNetStreamLink::~CNetStreamLink() {
    m_link.Close();
}

void CNetStreamLink::Connect(const std::string& strHost, int nPort, int nTimeoutMs, Events events) {
    m_events = std::move(events);
    if (nPort <= 0 || nPort > 65535 ||
        m_link.Connect(strHost, static_cast<std::uint16_t>(nPort),
                       std::chrono::milliseconds(nTimeoutMs)) != 1) {
        m_events.onConnect(false, "无法开始连接（没有线程或事件可用）", {}, {});
    }
}

long CNetStreamLink::SendAvailable(const char* pData, std::size_t nCount) {
    return m_link.SendAvailable(pData, nCount);
}

void CNetStreamLink::Close() {
    m_link.Close();
}

void CNetStreamLink::OnConnected(void* pOwner, CTcpClientLink* pLink) {
    auto* pThis = static_cast<CNetStreamLink*>(pOwner);
    pThis->m_events.onConnect(true, std::string(), EndpointOf(pLink->LocalAddress()),
                              EndpointOf(pLink->RemoteAddress()));
}

void CNetStreamLink::OnConnectFailed(void* pOwner, CTcpClientLink*, const LinkFailure& failure) {
    auto* pThis = static_cast<CNetStreamLink*>(pOwner);
    std::string strReason;
    switch (failure.stage) {
        case LinkFailure::Stage::kResolve:
            strReason = "无法解析地址：" + failure.strReason;
            break;
        case LinkFailure::Stage::kTimeout:
            strReason = "连接超时";
            break;
        case LinkFailure::Stage::kConnect:
            strReason = failure.strReason;
            break;
    }
    pThis->m_events.onConnect(false, strReason, {}, {});
}

void CNetStreamLink::OnReceive(void* pOwner, CTcpClientLink*, const char* pData, int nLength) {
    if (nLength > 0) {
        static_cast<CNetStreamLink*>(pOwner)->m_events.onReceive(pData,
                                                                 static_cast<std::size_t>(nLength));
    }
}

void CNetStreamLink::OnError(void* pOwner, CTcpClientLink*, int nError) {
    static_cast<CNetStreamLink*>(pOwner)->m_strError = netplat::ErrorText(nError);
}

void CNetStreamLink::OnClosed(void* pOwner, CTcpClientLink*) {
    auto* pThis = static_cast<CNetStreamLink*>(pOwner);
    pThis->m_events.onClosed(pThis->m_strError);
}

// ---------------------------------------------------------------------------------------------
// UDP

CNetDatagramLink::CNetDatagramLink() {
    m_link.m_pOwner = this;
    m_link.m_pfnOnReceive = &CNetDatagramLink::OnReceive;
    m_link.m_pfnOnError = &CNetDatagramLink::OnError;
}

CNetDatagramLink::~CNetDatagramLink() {
    m_link.Close();
}

bool CNetDatagramLink::Bind(int nPort, Events events, std::string& strReason) {
    m_events = std::move(events);
    if (nPort < 0 || nPort > 65535) {
        strReason = "端口无效";
        return false;
    }
    const auto nPort16 = static_cast<std::uint16_t>(nPort);
    // Both families where the system has IPv6, IPv4 alone where it has not.
    for (const netplat::Family family : {netplat::Family::kIpv6, netplat::Family::kIpv4}) {
        if (m_link.Open(nPort16, family) == 1) {
            m_family = family;
            return true;
        }
        strReason = netplat::ErrorText(m_link.OpenError());
    }
    return false;
}

LinkEndpoint CNetDatagramLink::BoundEndpoint() const {
    return {m_family == netplat::Family::kIpv4 ? "0.0.0.0" : "::", m_link.BoundPort()};
}

bool CNetDatagramLink::SetBroadcast(bool bOn, std::string& strReason) {
    if (m_link.SetBroadcast(bOn) == 0) {
        return true;
    }
    strReason = netplat::ErrorText(m_link.SendError());
    return false;
}

std::size_t CNetDatagramLink::MaxDatagram() const {
    return netplat::MaxDatagram(m_family == netplat::Family::kNone ? netplat::Family::kIpv4
                                                                   : m_family);
}

long CNetDatagramLink::SendTo(const std::string& strHost, int nPort, const char* pData,
                              std::size_t nCount, std::string& strReason, bool& bTooLarge) {
    bTooLarge = false;
    if (nPort <= 0 || nPort > 65535) {
        strReason = "端口无效";
        return -1;
    }
    const auto nPort16 = static_cast<std::uint16_t>(nPort);
    netplat::Address to;
    std::string strLiteral = strHost;
    if (strLiteral.size() > 2 && strLiteral.front() == '[' && strLiteral.back() == ']') {
        strLiteral = strLiteral.substr(1, strLiteral.size() - 2);
    }
    if (!netplat::ParseAddress(strLiteral, nPort16, &to)) {
        auto it = m_resolved.find(strHost);
        if (it == m_resolved.end()) {
            // A name: the resolver's answer is kept, so that it is asked once per name.
            const netplat::Resolution resolution = netplat::Resolve(strHost, nPort16, false);
            if (resolution.addresses.empty()) {
                strReason = "无法解析地址：" + resolution.strReason;
                return -1;
            }
            if (m_resolved.size() > 64) {
                m_resolved.clear();
            }
            it = m_resolved.emplace(strHost, resolution.addresses.front()).first;
        }
        to = it->second;
        to.nPort = nPort16;
    }
    const long n = m_link.SendTo(to, pData, nCount);
    if (n < 0) {
        bTooLarge = m_link.SendError() == netplat::ErrorMessageTooLarge();
        strReason = netplat::ErrorText(m_link.SendError());
    }
    return n;
}

void CNetDatagramLink::OnReceive(void* pOwner, CUdpLink*, const netplat::Address& from,
                                 const char* pData, int nLength) {
    static_cast<CNetDatagramLink*>(pOwner)->m_events.onDatagram(
        pData, static_cast<std::size_t>(nLength > 0 ? nLength : 0), EndpointOf(from));
}

void CNetDatagramLink::OnError(void* pOwner, CUdpLink*, int nError) {
    static_cast<CNetDatagramLink*>(pOwner)->m_events.onError(netplat::ErrorText(nError));
}
