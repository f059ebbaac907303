// link_remembered.cpp - the link windows' settings.
#include "link_remembered.h"

#include "recv_view.h"
#include "remembered.h"
#include "settings.h"
#include "utf8.h"

namespace {

constexpr std::size_t kMaxTextBytes = 1024;
constexpr std::size_t kMaxReplyBytes = 16384;

std::optional<bool> ReadFlag(const ISettings& settings, const std::string& strKey,
                             std::size_t& nUnread) {
    const std::optional<std::string> value = settings.Read(strKey);
    if (!value) {
        return std::nullopt;
    }
    if (*value == "0" || *value == "1") {
        return *value == "1";
    }
    ++nUnread;
    return std::nullopt;
}

// A text within its bound, valid UTF-8, and when a number is wanted one within [nMin, nMax].
std::optional<std::string> ReadText(const ISettings& settings, const std::string& strKey,
                                    std::size_t& nUnread, std::size_t nMaxBytes = kMaxTextBytes) {
    std::optional<std::string> value = settings.Read(strKey);
    if (value && (value->size() > nMaxBytes || !IsValidUtf8(*value))) {
        ++nUnread;
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> ReadNumberText(const ISettings& settings, const std::string& strKey,
                                          int nMin, int nMax, std::size_t& nUnread) {
    std::optional<std::string> value = ReadText(settings, strKey, nUnread);
    if (value && !ReadBoundedNumber(*value, nMin, nMax)) {
        ++nUnread;
        return std::nullopt;
    }
    return value;
}

void ReadCommon(const ISettings& settings, const std::string& strKind, LinkCommonOptions& common,
                std::size_t& nUnread) {
    common.bAutoReply =
        ReadFlag(settings, strKind + "/autoreply", nUnread).value_or(common.bAutoReply);
    if (const auto reply = ReadText(settings, strKind + "/reply", nUnread, 3 * kMaxReplyBytes)) {
        const HexResult hex = ParseHex(*reply);
        if (hex.error == HexResult::kNone && !hex.bytes.empty() &&
            hex.bytes.size() <= kMaxReplyBytes) {
            common.reply = hex.bytes;
        } else {
            ++nUnread;
        }
    }
    common.bShowTime =
        ReadFlag(settings, strKind + "/show_time", nUnread).value_or(common.bShowTime);
    common.bShowHex = ReadFlag(settings, strKind + "/show_hex", nUnread).value_or(common.bShowHex);
    for (std::size_t n = 0; n < Remembered::kMaxHistory; ++n) {
        const auto entry =
            ReadText(settings, strKind + "/history/" + std::to_string(n), nUnread, 16384);
        if (!entry || entry->empty()) {
            break;
        }
        common.history.push_back(*entry);
    }
}

void WriteCommon(ISettings& settings, const std::string& strKind, const LinkCommonOptions& common) {
    settings.Write(strKind + "/autoreply", common.bAutoReply ? "1" : "0");
    settings.Write(strKind + "/reply", HexBytes(common.reply));
    settings.Write(strKind + "/show_time", common.bShowTime ? "1" : "0");
    settings.Write(strKind + "/show_hex", common.bShowHex ? "1" : "0");
    std::size_t n = 0;
    for (const std::string& entry : common.history) {
        if (n < Remembered::kMaxHistory && !entry.empty()) {
            settings.Write(strKind + "/history/" + std::to_string(n++), entry);
        }
    }
    for (; n < Remembered::kMaxHistory; ++n) {
        settings.Remove(strKind + "/history/" + std::to_string(n));
    }
}

int ReadCount(const ISettings& settings, const std::string& strKey, std::size_t& nUnread) {
    const auto value = ReadNumberText(settings, strKey, 0, OpenLinkWindows::kMaxPerKind, nUnread);
    return value ? *ReadBoundedNumber(*value, 0, OpenLinkWindows::kMaxPerKind) : 0;
}

}  // namespace

ClientOptions ReadClientOptions(const ISettings& settings, std::size_t& nUnread) {
    ClientOptions o;
    o.strHost = ReadText(settings, "tcpclient/host", nUnread).value_or(o.strHost);
    o.strPort = ReadNumberText(settings, "tcpclient/port", 1, 65535, nUnread).value_or(o.strPort);
    o.bReconnect = ReadFlag(settings, "tcpclient/reconnect", nUnread).value_or(o.bReconnect);
    o.strReconnectSecs = ReadNumberText(settings, "tcpclient/reconnect_secs", 1,
                                        CClientSession::kMaxReconnectSecs, nUnread)
                             .value_or(o.strReconnectSecs);
    ReadCommon(settings, "tcpclient", o.common, nUnread);
    return o;
}

UdpOptions ReadUdpOptions(const ISettings& settings, std::size_t& nUnread) {
    UdpOptions o;
    o.strLocalPort =
        ReadNumberText(settings, "udp/local_port", 0, 65535, nUnread).value_or(o.strLocalPort);
    o.strHost = ReadText(settings, "udp/host", nUnread).value_or(o.strHost);
    o.strPort = ReadNumberText(settings, "udp/port", 1, 65535, nUnread).value_or(o.strPort);
    o.bAnswerLast = ReadFlag(settings, "udp/answer_last", nUnread).value_or(o.bAnswerLast);
    o.bBroadcast = ReadFlag(settings, "udp/broadcast", nUnread).value_or(o.bBroadcast);
    ReadCommon(settings, "udp", o.common, nUnread);
    return o;
}

OpenLinkWindows ReadOpenLinkWindows(const ISettings& settings, std::size_t& nUnread) {
    OpenLinkWindows open;
    open.nClients = ReadCount(settings, "windows/tcpclient", nUnread);
    open.nUdp = ReadCount(settings, "windows/udp", nUnread);
    return open;
}

void WriteClientOptions(ISettings& settings, const ClientOptions& o) {
    settings.Write("tcpclient/host", o.strHost);
    settings.Write("tcpclient/port", o.strPort);
    settings.Write("tcpclient/reconnect", o.bReconnect ? "1" : "0");
    settings.Write("tcpclient/reconnect_secs", o.strReconnectSecs);
    WriteCommon(settings, "tcpclient", o.common);
}

void WriteUdpOptions(ISettings& settings, const UdpOptions& o) {
    settings.Write("udp/local_port", o.strLocalPort);
    settings.Write("udp/host", o.strHost);
    settings.Write("udp/port", o.strPort);
    settings.Write("udp/answer_last", o.bAnswerLast ? "1" : "0");
    settings.Write("udp/broadcast", o.bBroadcast ? "1" : "0");
    WriteCommon(settings, "udp", o.common);
}

void WriteOpenLinkWindows(ISettings& settings, const OpenLinkWindows& open) {
    settings.Write("windows/tcpclient", std::to_string(open.nClients));
    settings.Write("windows/udp", std::to_string(open.nUdp));
}
