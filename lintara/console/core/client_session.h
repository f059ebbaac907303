// client_session.h - the TCP客户端 window without its window: where to connect, 连接/断开 with a
// bounded time and a named failure, the optional reconnect, the local end once connected, and
// sends that never wait for a peer that does not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link.h"
#include "link_window.h"
#include "settings.h"

struct ClientOptions {
    std::string strHost = "127.0.0.1";
    std::string strPort = "8000";
    bool bReconnect = false;
    std::string strReconnectSecs = "5";
    LinkCommonOptions common;
};

class CClientSession : public CLinkWindow {
public:
    using LinkFactory = std::function<std::unique_ptr<IStreamLink>()>;

    static constexpr int kConnectTimeoutMs = 5000;
    // Bytes a send may leave waiting for the peer; beyond, a send is refused.
    static constexpr std::size_t kMaxOutBytes = 1u << 20;
    static constexpr int kFlushMs = 10;
    static constexpr int kMaxReconnectSecs = 3600;
    // The server dialog's row: a link reads far more at a time, and its reads are listed in
    // rows of this many bytes, so that a row looks the same whichever window shows it.
    static constexpr std::size_t kRowBytes = 1024;

    // The view must outlive the session; newLink makes the link of each connection.
    CClientSession(ILinkView& view, LinkFactory newLink);
    ~CClientSession() override;

    // Fills the controls from the options (remembered ones, or the defaults).
    void Init(const ClientOptions& options);
    ClientOptions Options() const;

    void OnControl(int nId) override;
    void OnTimer(int nTimer) override;
    void Shutdown() override;
    std::string StatusText() const override;

    enum class State { Idle, Connecting, Connected, Failed, Closed };
    State GetState() const { return m_state; }
    bool IsReconnectPending() const { return m_bReconnectPending; }
    const LinkEndpoint& Local() const { return m_local; }
    const LinkEndpoint& Peer() const { return m_peer; }
    std::size_t OutWaiting() const { return m_out.size(); }

private:
    void Connect();
    // The operator's 断开, or the window's end: no reconnect follows.
    void Disconnect();
    void DropLink();
    void ConnectDone(std::uint64_t nGeneration, bool bOk, const std::string& strReason,
                     const LinkEndpoint& local, const LinkEndpoint& peer);
    void LinkClosed(std::uint64_t nGeneration, const std::string& strReason);
    void ScheduleReconnect();
    void ShowState();
    void Flush();
    void SendFailed();

    bool Ready(std::string& strWhy) const override;
    bool Send(const std::string& bytes, std::string& strStatus) override;
    long SendSome(const char* pData, std::size_t nCount) override;
    bool SendReply(const RecvChunk& chunk, const std::string& bytes) override;

    LinkFactory m_newLink;
    std::unique_ptr<IStreamLink> m_pLink;
    netplat::CAutoEvent m_exit{"link-exit"};
    std::uint64_t m_nGeneration = 0;
    State m_state = State::Idle;
    std::string m_strReason;
    std::string m_strTarget;  // host:port as typed, while connecting
    LinkEndpoint m_local;
    LinkEndpoint m_peer;
    std::int64_t m_nSinceMs = 0;
    bool m_bReconnectPending = false;
    int m_nReconnectSecs = 0;
    std::string m_out;  // taken by no socket yet
    bool m_bFlushing = false;
    bool m_bSendFailed = false;  // the close it causes is on its way
};
