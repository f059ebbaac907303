// client_roster.h - the connected clients as the client list shows them: one entry per
// connection, in the list's order, its address text as the row, and what it did. Owner's
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "row_store.h"

class CTcpCustom;

struct ClientEntry {
    CTcpCustom* pClient = nullptr;  // an identity only: the listener checks it
    std::uint64_t nSerial = 0;
    std::string address;  // UTF-8, as listed
    int nPort = 0;        // the peer's port
    std::int64_t nSinceMs = 0;
    std::uint64_t nChunks = 0;
    std::uint64_t nBytesIn = 0;
    std::uint64_t nBytesOut = 0;
};

class CClientRoster {
public:
    // The new entry's index (the last).
    std::size_t Add(const ClientEntry& entry);
    // The entry of that connection; -1 when it is not listed. Entries of equal text are
    // told apart by their connection alone.
    long Find(std::uint64_t nSerial) const;
    void Remove(std::size_t n);
    void Clear();

    std::size_t Count() const { return m_entries.size(); }
    const ClientEntry& Entry(std::size_t n) const { return m_entries[n]; }
    const std::vector<ClientEntry>& Entries() const { return m_entries; }
    // The list's rows: the address texts.
    const CRowStore& Rows() const { return m_rows; }

    void CountReceived(std::uint64_t nSerial, std::size_t nBytes);
    void CountSent(std::uint64_t nSerial, std::size_t nBytes);

    // What 信息 shows of entry n.
    std::string InfoText(std::size_t n) const;

private:
    std::vector<ClientEntry> m_entries;
    CRowStore m_rows;
};
