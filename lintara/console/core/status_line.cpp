// status_line.cpp - the status line's text.
#include "status_line.h"

#include <utility>

namespace {

constexpr const char* kSeparator = "  |  ";

}  // namespace

void CStatusLine::Listening(int nPort) {
    m_state = State::Listening;
    m_nPort = nPort;
    m_strReason.clear();
    m_strSettingsNote.clear();
    m_nChunksIn = m_nBytesIn = m_nChunksOut = m_nBytesOut = 0;
}

void CStatusLine::Stopped() {
    m_state = State::Idle;
    m_strReason.clear();
}

void CStatusLine::Failed(int nPort, std::string strReason) {
    m_state = State::Failed;
    m_nPort = nPort;
    m_strReason = std::move(strReason);
}

std::string TrafficCountsText(std::uint64_t nChunksIn, std::uint64_t nBytesIn,
                              std::uint64_t nChunksOut, std::uint64_t nBytesOut) {
    return "接收 " + std::to_string(nChunksIn) + " 块 " + std::to_string(nBytesIn) + " 字节" +
           kSeparator + "发送 " + std::to_string(nChunksOut) + " 块 " + std::to_string(nBytesOut) +
           " 字节";
}

std::string CStatusLine::Text(std::size_t nClients) const {
    std::string strText;
    switch (m_state) {
        case State::Idle:
            strText = "未监听";
            break;
        case State::Failed:
            strText = "未监听（端口 " + std::to_string(m_nPort) + " 监听失败" +
                      (m_strReason.empty() ? std::string() : "：" + m_strReason) + "）";
            break;
        case State::Listening:
            strText = "正在监听 0.0.0.0:" + std::to_string(m_nPort) + kSeparator + "客户端 " +
                      std::to_string(nClients) + kSeparator +
                      TrafficCountsText(m_nChunksIn, m_nBytesIn, m_nChunksOut, m_nBytesOut);
            break;
    }
    if (!m_strSettingsNote.empty()) {
        strText += kSeparator + m_strSettingsNote;
    }
    const std::string strActivity = m_fnActivity ? m_fnActivity() : std::string();
    if (!strActivity.empty()) {
        strText += kSeparator + strActivity;
    }
    return strText;
}
