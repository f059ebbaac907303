// remembered.cpp - reading and writing what the console remembers.
#include "remembered.h"

#include <string_view>

#include "lintara/platform/netplat.h"
#include "port_text.h"
#include "recv_view.h"
#include "settings.h"
#include "utf8.h"

namespace {

constexpr std::size_t kMaxReplyBytes = 16384;
constexpr std::size_t kMaxTextBytes = 16384;

// Counts the value in nUnread: the operator is told how many did not read.
void TraceDefault(const std::string& strKey, const std::string& strValue, std::size_t& nUnread) {
    ++nUnread;
    const std::string strLine = "settings: \"" + strKey + "\" = \"" + strValue.substr(0, 80) +
                                "\" does not read; the default is used\n";
    LINTARA_TRACE_TEXT(strLine.c_str());
    (void)strLine;
}

std::optional<bool> ReadFlag(const ISettings& settings, const std::string& strKey,
                             std::size_t& nUnread) {
    const std::optional<std::string> value = settings.Read(strKey);
    if (!value) {
        return std::nullopt;
    }
    if (*value == "0" || *value == "1") {
        return *value == "1";
    }
    TraceDefault(strKey, *value, nUnread);
    return std::nullopt;
}

std::optional<int> ReadEdge(const ISettings& settings, const std::string& strKey,
                            std::size_t& nUnread) {
    const std::optional<std::string> value = settings.Read(strKey);
    if (!value) {
        return std::nullopt;
    }
    int n = 0;
    bool bDigits = !value->empty() && value->size() <= 5;
    for (const char c : *value) {
        bDigits = bDigits && c >= '0' && c <= '9';
        n = bDigits ? n * 10 + (c - '0') : 0;
    }
    if (bDigits && n > 0 && n <= Remembered::kMaxWindowEdge) {
        return n;
    }
    TraceDefault(strKey, *value, nUnread);
    return std::nullopt;
}

// A text value: valid UTF-8 within its bound; the key's value otherwise does not read.
std::optional<std::string> ReadText(const ISettings& settings, const std::string& strKey,
                                    std::size_t& nUnread) {
    std::optional<std::string> value = settings.Read(strKey);
    if (value && (value->size() > kMaxTextBytes || !IsValidUtf8(*value))) {
        TraceDefault(strKey, *value, nUnread);
        return std::nullopt;
    }
    return value;
}

std::string HistoryKey(std::size_t n) {
    return "history/" + std::to_string(n);
}

}  // namespace

Remembered ReadRemembered(const ISettings& settings) {
    Remembered r;
    if (const std::optional<std::string> port = ReadText(settings, "port", r.nUnread)) {
        if (port->size() <= 20 && ReadUnsigned(*port)) {
            r.strPort = *port;
        } else {
            TraceDefault("port", *port, r.nUnread);
        }
    }
    r.bAutoReply = ReadFlag(settings, "autoreply", r.nUnread).value_or(r.bAutoReply);
    if (const std::optional<std::string> reply = ReadText(settings, "reply", r.nUnread)) {
        const HexResult hex = ParseHex(*reply);
        if (hex.error == HexResult::kNone && !hex.bytes.empty() &&
            hex.bytes.size() <= kMaxReplyBytes) {
            r.reply = hex.bytes;
        } else {
            TraceDefault("reply", *reply, r.nUnread);
        }
    }
    r.bShowTime = ReadFlag(settings, "show_time", r.nUnread).value_or(r.bShowTime);
    r.bShowHex = ReadFlag(settings, "show_hex", r.nUnread).value_or(r.bShowHex);
    const std::optional<int> nWidth = ReadEdge(settings, "window/width", r.nUnread);
    const std::optional<int> nHeight = ReadEdge(settings, "window/height", r.nUnread);
    if (nWidth && nHeight) {
        r.windowSize = std::make_pair(*nWidth, *nHeight);
    }
    if (const std::optional<std::string> folder = ReadText(settings, "folder", r.nUnread)) {
        r.folder = PathFromUtf8(*folder);
    }
    for (std::size_t n = 0; n < Remembered::kMaxHistory; ++n) {
        const std::optional<std::string> entry = ReadText(settings, HistoryKey(n), r.nUnread);
        // The list ends at its first gap.
        if (!entry || entry->empty()) {
            break;
        }
        r.history.push_back(*entry);
    }
    return r;
}

bool WriteRemembered(ISettings& settings, const Remembered& r) {
    settings.Write("port", r.strPort);
    settings.Write("autoreply", r.bAutoReply ? "1" : "0");
    settings.Write("reply", HexBytes(r.reply));
    settings.Write("show_time", r.bShowTime ? "1" : "0");
    settings.Write("show_hex", r.bShowHex ? "1" : "0");
    if (r.windowSize) {
        settings.Write("window/width", std::to_string(r.windowSize->first));
        settings.Write("window/height", std::to_string(r.windowSize->second));
    }
    if (!r.folder.empty()) {
        settings.Write("folder", Utf8OfPath(r.folder));
    }
    std::size_t n = 0;
    for (const std::string& entry : r.history) {
        if (n == Remembered::kMaxHistory) {
            break;
        }
        if (!entry.empty()) {
            settings.Write(HistoryKey(n++), entry);
        }
    }
    for (; n < Remembered::kMaxHistory; ++n) {
        settings.Remove(HistoryKey(n));
    }
    return settings.Flush();
}
