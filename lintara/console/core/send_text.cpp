// send_text.cpp - line endings, the send history and the repeated send's period.
#include "send_text.h"

#include <algorithm>
#include <cstdio>

#include "recv_view.h"

namespace {

constexpr const char* kTextTag = "text:";
constexpr const char* kHexTag = "hex:";

bool StartsWith(const std::string& str, const std::string& strStart) {
    return str.compare(0, strStart.size(), strStart) == 0;
}

std::string FormatCount(const char* pszFormat, std::size_t a, std::size_t b = 0) {
    char sz[160];
    std::snprintf(sz, sizeof sz, pszFormat, a, b);
    return sz;
}

}  // namespace

bool ReadFieldBytes(const std::string& strText, bool bHex, std::string& bytes,
                    std::string& strStatus) {
    if (bHex) {
        const HexResult hex = ParseHex(strText);
        if (hex.error == HexResult::kNotHex) {
            strStatus = FormatCount("十六进制有误：第 %zu 个字符不是十六进制数字", hex.nAt);
            return false;
        }
        if (hex.error == HexResult::kHalfByte) {
            strStatus = FormatCount("十六进制有误：第 %zu 个字符起的字节只有一位", hex.nAt);
            return false;
        }
        bytes = hex.bytes;
    } else {
        bytes = strText;
    }
    if (bytes.empty()) {
        strStatus = "内容为空";
        return false;
    }
    // A send waits until the peer has taken every byte, and the dialog waits with it.
    if (bytes.size() > kMaxSendBytes) {
        strStatus = FormatCount("内容太长：最多 %zu 字节", kMaxSendBytes);
        return false;
    }
    return true;
}

std::string SendStatusText(bool bAll, std::size_t nTargets, std::size_t nFailed,
                           std::size_t nBytes) {
    if (nTargets == 0 || (!bAll && nFailed > 0)) {
        return "发送失败";
    }
    if (nFailed > 0) {
        return FormatCount("发送失败：%zu 个连接中有 %zu 个", nTargets, nFailed);
    }
    return bAll ? FormatCount("已发送给 %zu 个连接，各 %zu 字节", nTargets, nBytes)
                : FormatCount("已发送 %zu 字节", nBytes);
}

const std::vector<std::string>& LineEndingNames() {
    static const std::vector<std::string> names = {"无", "CR", "LF", "CRLF"};
    return names;
}

LineEnding LineEndingAt(int n) {
    switch (n) {
        case 1:
            return LineEnding::Cr;
        case 2:
            return LineEnding::Lf;
        case 3:
            return LineEnding::CrLf;
        default:
            return LineEnding::None;
    }
}

std::string WithLineEnding(std::string text, LineEnding ending) {
    switch (ending) {
        case LineEnding::None:
            break;
        case LineEnding::Cr:
            text += '\r';
            break;
        case LineEnding::Lf:
            text += '\n';
            break;
        case LineEnding::CrLf:
            text += "\r\n";
            break;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// History

void CSendHistory::Add(const SentEntry& entry) {
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), entry), m_entries.end());
    m_entries.insert(m_entries.begin(), entry);
    if (m_entries.size() > kMaxEntries) {
        m_entries.resize(kMaxEntries);
    }
}

std::vector<std::string> CSendHistory::Labels() const {
    std::vector<std::string> labels;
    for (const SentEntry& entry : m_entries) {
        labels.push_back(entry.bHex ? "[十六进制] " + entry.strText : entry.strText);
    }
    return labels;
}

std::vector<std::string> CSendHistory::Saved() const {
    std::vector<std::string> saved;
    for (const SentEntry& entry : m_entries) {
        saved.push_back((entry.bHex ? kHexTag : kTextTag) + entry.strText);
    }
    return saved;
}

void CSendHistory::Restore(const std::vector<std::string>& saved) {
    m_entries.clear();
    for (const std::string& str : saved) {
        SentEntry entry;
        if (StartsWith(str, kTextTag)) {
            entry.strText = str.substr(std::string(kTextTag).size());
        } else if (StartsWith(str, kHexTag)) {
            entry.strText = str.substr(std::string(kHexTag).size());
            entry.bHex = true;
        } else {
            continue;
        }
        if (entry.strText.empty() ||
            std::find(m_entries.begin(), m_entries.end(), entry) != m_entries.end()) {
            continue;
        }
        m_entries.push_back(entry);
        if (m_entries.size() == kMaxEntries) {
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The period

std::optional<int> ParseInterval(const std::string& strText, std::string& strStatus) {
    const std::size_t nBegin = strText.find_first_not_of(" \t");
    const std::size_t nEnd = strText.find_last_not_of(" \t");
    const std::string strRange = "间隔须为 " + std::to_string(kMinIntervalMs) + " 到 " +
                                 std::to_string(kMaxIntervalMs) + " 毫秒";
    if (nBegin == std::string::npos) {
        strStatus = "间隔为空：" + strRange;
        return std::nullopt;
    }
    long long nValue = 0;
    for (std::size_t i = nBegin; i <= nEnd; ++i) {
        const char c = strText[i];
        if (c < '0' || c > '9') {
            strStatus = "间隔不是数字：" + strRange;
            return std::nullopt;
        }
        // Beyond the bound already: further digits cannot bring it back.
        nValue = std::min<long long>(nValue * 10 + (c - '0'), kMaxIntervalMs + 1LL);
    }
    if (nValue < kMinIntervalMs || nValue > kMaxIntervalMs) {
        strStatus = "间隔超出范围：" + strRange;
        return std::nullopt;
    }
    return static_cast<int>(nValue);
}

std::string SizeText(std::uint64_t n) {
    char sz[64];
    if (n < 1024) {
        std::snprintf(sz, sizeof sz, "%llu 字节", static_cast<unsigned long long>(n));
    } else if (n < std::uint64_t{1024} * 1024) {
        std::snprintf(sz, sizeof sz, "%.1f KB", static_cast<double>(n) / 1024);
    } else {
        std::snprintf(sz, sizeof sz, "%.1f MB", static_cast<double>(n) / (1024.0 * 1024.0));
    }
    return sz;
}
