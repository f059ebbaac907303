// send_text.cpp - line endings, the send history and the repeated send's period.
#include "send_text.h"

#include <algorithm>

namespace {

constexpr const char* kTextTag = "text:";
constexpr const char* kHexTag = "hex:";

bool StartsWith(const std::string& str, const std::string& strStart) {
    return str.compare(0, strStart.size(), strStart) == 0;
}

}  // namespace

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
