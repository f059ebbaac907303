// udp_session.h - the UDP window without its window: the local port to bind, where to send
// (an address and port, or the last sender), broadcast only when asked, each datagram one
// line of the receive list, and datagrams beyond the path's size refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "link.h"
#include "link_window.h"
#include "lintara/platform/netplat.h"

struct UdpOptions {
    std::string strLocalPort = "0";
    std::string strHost = "127.0.0.1";
    std::string strPort = "8000";
    bool bAnswerLast = false;
    bool bBroadcast = false;
    LinkCommonOptions common;
};

class CUdpSession : public CLinkWindow {
public:
    using LinkFactory = std::function<std::unique_ptr<IDatagramLink>()>;

    // A file goes out in datagrams of at most this many bytes.
    static constexpr std::size_t kFileDatagram = 1024;
    // A name's resolution runs off the owner's thread for at most this long; the datagrams
    // sent to the name meanwhile wait, at most this many.
    static constexpr int kResolveTimeoutMs = 5000;
    static constexpr std::size_t kMaxHeld = 64;

    CUdpSession(ILinkView& view, LinkFactory newLink);
    ~CUdpSession() override;

    void Init(const UdpOptions& options);
    UdpOptions Options() const;

    void OnControl(int nId) override;
    void OnTimer(int nTimer) override;
    void Shutdown() override;
    std::string StatusText() const override;

    bool IsBound() const { return m_pLink != nullptr; }
    // Datagrams left out because the window had not taken the ones before them yet.
    std::uint64_t Dropped() const { return m_nDropped.load(); }
    // Datagrams the system dropped since 绑定; -1 where it does not tell.
    long long SystemDropped() const { return m_pLink ? m_pLink->SystemDropped() : -1; }
    const std::optional<LinkEndpoint>& LastSender() const { return m_lastSender; }
    bool IsResolving() const { return !m_strResolving.empty(); }

private:
    void Bind();
    void Unbind();
    void ShowState();
    void ApplyBroadcast();
    // Where a send goes now; false with the status text.
    bool Target(LinkEndpoint& to, std::string& strWhy) const;
    // nCount sent, 0 no room now, -1 refused or failed; the status text unless sent.
    long SendDatagram(const LinkEndpoint& to, const char* pData, std::size_t nCount,
                      std::string& strStatus);

    // A name becomes the literal it last resolved to; false while it resolves (started here
    // if it is not under way yet), with the status text.
    bool ResolveTarget(LinkEndpoint& to, std::string& strStatus);
    void Resolved(std::uint64_t nJob, const netplat::Resolution& resolution);
    // Gives up the name under way: the held datagrams go unsent, the sends stop.
    void ResolveFailed(const std::string& strWhy);
    void StopResolving();

    bool Ready(std::string& strWhy) const override;
    bool Waiting() const override { return IsResolving(); }
    bool Send(const std::string& bytes, std::string& strStatus) override;
    long SendSome(const char* pData, std::size_t nCount) override;
    void ChunkListed(const RecvChunk& chunk) override;
    bool SendReply(const RecvChunk& chunk, const std::string& bytes) override;

    LinkFactory m_newLink;
    std::unique_ptr<IDatagramLink> m_pLink;
    std::string m_strFailure;  // why the last 绑定 failed
    LinkEndpoint m_bound;
    std::optional<LinkEndpoint> m_lastSender;
    std::atomic<std::uint64_t> m_nDropped{0};
    std::uint64_t m_nGeneration = 0;

    struct Held {
        LinkEndpoint to;
        std::string bytes;
    };
    netplat::CResolveJob m_resolve;
    std::uint64_t m_nResolveJob = 0;
    std::string m_strResolving;                     // the name under way; empty: none
    std::deque<Held> m_held;                        // sends to that name
    std::map<std::string, std::string> m_resolved;  // name -> address literal
    std::string m_strResolveNote;                   // for the status line
};
