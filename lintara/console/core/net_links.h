// net_links.h - the link windows' links over the server library's TCP client and UDP links.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "link.h"
#include "lintara/platform/netplat.h"
#include "tcpclient.h"
#include "udplink.h"

class CNetStreamLink : public IStreamLink {
public:
    CNetStreamLink();
    ~CNetStreamLink() override;

    void Connect(const std::string& strHost, int nPort, int nTimeoutMs, Events events) override;
    long SendAvailable(const char* pData, std::size_t nCount) override;
    void Close() override;

private:
    static void OnConnected(void* pOwner, CTcpClientLink* pLink);
    static void OnConnectFailed(void* pOwner, CTcpClientLink* pLink, const LinkFailure& failure);
    static void OnReceive(void* pOwner, CTcpClientLink* pLink, const char* pData, int nLength);
    static void OnError(void* pOwner, CTcpClientLink* pLink, int nError);
    static void OnClosed(void* pOwner, CTcpClientLink* pLink);

    Events m_events;
    std::string m_strError;  // the link's thread: why the connection failed, for OnClosed
    CTcpClientLink m_link;   // last: it goes first, and no callback runs after
};

class CNetDatagramLink : public IDatagramLink {
public:
    CNetDatagramLink();
    ~CNetDatagramLink() override;

    bool Bind(int nPort, Events events, std::string& strReason) override;
    int BoundPort() const override { return m_link.BoundPort(); }
    LinkEndpoint BoundEndpoint() const override;
    bool SetBroadcast(bool bOn, std::string& strReason) override;
    std::size_t MaxDatagram() const override;
    long SendTo(const std::string& strHost, int nPort, const char* pData, std::size_t nCount,
                std::string& strReason, bool& bTooLarge) override;
    long long SystemDropped() const override { return m_link.SystemDropped(); }
    void Close() override { m_link.Close(); }

private:
    static void OnReceive(void* pOwner, CUdpLink* pLink, const netplat::Address& from,
                          const char* pData, int nLength);
    static void OnError(void* pOwner, CUdpLink* pLink, int nError);

    Events m_events;
    netplat::Family m_family = netplat::Family::kNone;
    // Names resolved for sends, so that a repeated send asks the resolver once.
    std::map<std::string, netplat::Address> m_resolved;
    CUdpLink m_link;
};
