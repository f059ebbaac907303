// link_remembered.h - what the TCP client and UDP windows keep between runs: each kind's last
// address, port and options, and how many windows of each kind were open. Every value is
// checked as it is read; one that does not read keeps its default.
#pragma once

#include <cstddef>

#include "client_session.h"
#include "udp_session.h"

class ISettings;

struct OpenLinkWindows {
    // More than this of a kind are not reopened.
    static constexpr int kMaxPerKind = 8;
    int nClients = 0;
    int nUdp = 0;
};

// Keys under "tcpclient/": host, port, reconnect, reconnect_secs; under "udp/": local_port,
// host, port, answer_last, broadcast; under both: autoreply, reply (hex pairs), show_time,
// show_hex, history/0 to history/19. "windows/tcpclient" and "windows/udp": the counts.
ClientOptions ReadClientOptions(const ISettings& settings, std::size_t& nUnread);
UdpOptions ReadUdpOptions(const ISettings& settings, std::size_t& nUnread);
OpenLinkWindows ReadOpenLinkWindows(const ISettings& settings, std::size_t& nUnread);
// Write only; the owner of the settings flushes.
void WriteClientOptions(ISettings& settings, const ClientOptions& options);
void WriteUdpOptions(ISettings& settings, const UdpOptions& options);
void WriteOpenLinkWindows(ISettings& settings, const OpenLinkWindows& open);
