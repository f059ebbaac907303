// remembered_windows.cpp - the link windows' options and counts, read and written.
#include "remembered_windows.h"

#include "client_session.h"
#include "settings.h"
#include "udp_session.h"

int CascadeOffset(std::size_t nOpen) {
    constexpr int kStep = 24;
    constexpr std::size_t kSteps = 8;
    return kStep * static_cast<int>(nOpen % kSteps + 1);
}

void CRememberedWindows::Start(CClientSession* pClient, CUdpSession* pUdp) const {
    std::size_t nUnread = 0;
    if (pClient != nullptr) {
        pClient->Init(m_pSettings != nullptr ? ReadClientOptions(*m_pSettings, nUnread)
                                             : ClientOptions{});
    } else if (pUdp != nullptr) {
        pUdp->Init(m_pSettings != nullptr ? ReadUdpOptions(*m_pSettings, nUnread) : UdpOptions{});
    }
}

std::vector<LinkKind> CRememberedWindows::ToReopen() const {
    std::vector<LinkKind> kinds;
    if (m_pSettings == nullptr) {
        return kinds;
    }
    std::size_t nUnread = 0;
    const OpenLinkWindows open = ReadOpenLinkWindows(*m_pSettings, nUnread);
    kinds.insert(kinds.end(), static_cast<std::size_t>(open.nClients), LinkKind::TcpClient);
    kinds.insert(kinds.end(), static_cast<std::size_t>(open.nUdp), LinkKind::Udp);
    return kinds;
}

void CRememberedWindows::Closing(LinkKind kind, const CClientSession* pClient,
                                 const CUdpSession* pUdp, OpenLinkWindows open) {
    if (m_pSettings == nullptr) {
        return;
    }
    if (pClient != nullptr) {
        WriteClientOptions(*m_pSettings, pClient->Options());
    } else if (pUdp != nullptr) {
        WriteUdpOptions(*m_pSettings, pUdp->Options());
    }
    if (!m_bEnding) {
        (kind == LinkKind::TcpClient ? open.nClients : open.nUdp) -= 1;
        WriteOpenLinkWindows(*m_pSettings, open);
        m_pSettings->Flush();
    }
}

bool CRememberedWindows::BeginEnd(bool bRemember, OpenLinkWindows open) {
    if (m_bEnding) {
        return false;
    }
    m_bEnding = true;
    if (!bRemember) {
        m_pSettings = nullptr;
    }
    if (m_pSettings != nullptr) {
        WriteOpenLinkWindows(*m_pSettings, open);
    }
    return true;
}

void CRememberedWindows::EndDone() {
    if (m_pSettings != nullptr) {
        m_pSettings->Flush();
    }
}
