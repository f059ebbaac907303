// status_line.h - the text of the dialog's status line, composed from its parts: what the
// server does (the port it is bound to, or why 监听 failed), the traffic since 监听, and what
// the sender part is doing. Counting costs a few additions; the text is composed only when
// the line is redrawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// "接收 N 块 N 字节  |  发送 N 块 N 字节": the traffic as every window's status line shows it.
std::string TrafficCountsText(std::uint64_t nChunksIn, std::uint64_t nBytesIn,
                              std::uint64_t nChunksOut, std::uint64_t nBytesOut);

class CStatusLine {
public:
    // The server listens on nPort: the counts start again.
    void Listening(int nPort);
    // The server was closed.
    void Stopped();
    // 监听 failed on port nPort; strReason is the system's words, possibly empty.
    void Failed(int nPort, std::string strReason);

    void CountReceived(std::size_t nBytes) {
        ++m_nChunksIn;
        m_nBytesIn += nBytes;
    }
    void CountSent(std::size_t nBytes) {
        ++m_nChunksOut;
        m_nBytesOut += nBytes;
    }

    // What the sender part shows of a periodic send or a file send; empty when idle.
    void SetActivitySource(std::function<std::string()> fnActivity) {
        m_fnActivity = std::move(fnActivity);
    }

    // What went wrong with the remembered settings, shown until the server next listens.
    void SettingsNote(std::string strNote) { m_strSettingsNote = std::move(strNote); }

    // The line as shown, with nClients clients connected.
    std::string Text(std::size_t nClients) const;

private:
    enum class State { Idle, Listening, Failed };
    State m_state = State::Idle;
    int m_nPort = 0;
    std::string m_strReason;
    std::string m_strSettingsNote;
    std::uint64_t m_nChunksIn = 0;
    std::uint64_t m_nBytesIn = 0;
    std::uint64_t m_nChunksOut = 0;
    std::uint64_t m_nBytesOut = 0;
    std::function<std::string()> m_fnActivity;
};
