// link.h - what the TCP client and UDP windows ask of their network links. An adapter over the
// server library's links implements it; the tests have a fake. Events come on the link's own
// threads; no event runs once Close has returned.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// A numeric address ("192.0.2.7", "::1") and a port.
struct LinkEndpoint {
    std::string address;  // UTF-8
    int nPort = 0;
    bool operator==(const LinkEndpoint&) const = default;
};

// "192.0.2.7:80", "[::1]:80".
std::string EndpointText(const LinkEndpoint& endpoint);
// The host as typed with its port: an IPv6 literal in brackets.
std::string HostPortText(const std::string& strHost, int nPort);
// A number the operator typed, blanks around it allowed, within [nMin, nMax]; else nullopt.
std::optional<int> ReadBoundedNumber(const std::string& strText, int nMin, int nMax);
// EndpointText's inverse; nullopt for anything it does not make.
std::optional<LinkEndpoint> ParseEndpointText(const std::string& strText);
std::string TrimBlanks(const std::string& strText);

class IStreamLink {
public:
    struct Events {
        // Once per Connect: bOk with both ends, else the system's reason.
        std::function<void(bool bOk, const std::string& strReason, const LinkEndpoint& local,
                           const LinkEndpoint& peer)>
            onConnect;
        // Bytes as they came; the call may wait, which holds the peer back through TCP.
        std::function<void(const char* pData, std::size_t nCount)> onReceive;
        // The peer closed (empty reason) or the connection failed.
        std::function<void(const std::string& strReason)> onClosed;
    };
    virtual ~IStreamLink() = default;

    // Resolves the host (a name, an IPv4 or IPv6 literal) off the caller's thread and connects
    // within nTimeoutMs; onConnect tells how it went.
    virtual void Connect(const std::string& strHost, int nPort, int nTimeoutMs, Events events) = 0;
    // Never waits: the bytes the socket took now, 0 when its buffer is full, -1 failed.
    virtual long SendAvailable(const char* pData, std::size_t nCount) = 0;
    // Lets a receive that waits go on, then closes; idempotent.
    virtual void Close() = 0;
};

class IDatagramLink {
public:
    struct Events {
        std::function<void(const char* pData, std::size_t nCount, const LinkEndpoint& from)>
            onDatagram;
        // Receiving stopped for this reason.
        std::function<void(const std::string& strReason)> onError;
    };
    virtual ~IDatagramLink() = default;

    // Binds port nPort (0: the system picks) and starts receiving; false with the reason.
    virtual bool Bind(int nPort, Events events, std::string& strReason) = 0;
    virtual int BoundPort() const = 0;
    virtual LinkEndpoint BoundEndpoint() const = 0;
    // Off unless asked: sending to a broadcast address is refused.
    virtual bool SetBroadcast(bool bOn, std::string& strReason) = 0;
    // The largest datagram the socket's family takes; a path may take less.
    virtual std::size_t MaxDatagram() const = 0;
    // Never waits: one datagram to the host (name or literal): nCount sent, 0 the system had
    // no room now, -1 failed with the reason (bTooLarge: over what the path takes).
    virtual long SendTo(const std::string& strHost, int nPort, const char* pData,
                        std::size_t nCount, std::string& strReason, bool& bTooLarge) = 0;
    // Datagrams the system dropped for lack of room since Bind; -1 where it does not tell.
    virtual long long SystemDropped() const { return -1; }
    virtual void Close() = 0;
};
