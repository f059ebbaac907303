// client_roster.cpp - the connected clients.
#include "client_roster.h"

#include "recv_view.h"

// Keeps the clients' records and their address rows as two parallel sequences, so one index means
// the same client in both; adding, removing and clearing change the two together. Indexes shift
// when an earlier entry goes, so the counters look a connection up by its serial each time.
std::size_t CClientRoster::Add(const ClientEntry& entry) {
    m_entries.push_back(entry);
    m_rows.Append(entry.address);
    return m_entries.size() - 1;
}

long CClientRoster::Find(std::uint64_t nSerial) const {
    // Serial 0 is the default of an entry that was given none, so it matches nothing.
    for (std::size_t i = 0; nSerial != 0 && i < m_entries.size(); ++i) {
        if (m_entries[i].nSerial == nSerial) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

void CClientRoster::Remove(std::size_t n) {
    if (n >= m_entries.size()) {
        return;
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(n));
    m_rows.Delete(n);
}

void CClientRoster::Clear() {
    m_entries.clear();
    m_rows.Clear();
}

void CClientRoster::CountReceived(std::uint64_t nSerial, std::size_t nBytes) {
    const long n = Find(nSerial);
    // Chunks can still be handled after their client's entry has gone; these go uncounted here.
    if (n >= 0) {
        ++m_entries[static_cast<std::size_t>(n)].nChunks;
        m_entries[static_cast<std::size_t>(n)].nBytesIn += nBytes;
    }
}

void CClientRoster::CountSent(std::uint64_t nSerial, std::size_t nBytes) {
    const long n = Find(nSerial);
    if (n >= 0) {
        m_entries[static_cast<std::size_t>(n)].nBytesOut += nBytes;
    }
}

std::string CClientRoster::InfoText(std::size_t n) const {
    if (n >= m_entries.size()) {
        return std::string();
    }
    const ClientEntry& e = m_entries[n];
    std::string strInfo = "客户端：" + e.address + ":" + std::to_string(e.nPort);
    strInfo += "\n连接时间：" + DateTimeText(e.nSinceMs);
    strInfo +=
        "\n收到：" + std::to_string(e.nChunks) + " 块，" + std::to_string(e.nBytesIn) + " 字节";
    strInfo += "\n发出：" + std::to_string(e.nBytesOut) + " 字节";
    return strInfo;
}
