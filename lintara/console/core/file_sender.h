// file_sender.h - one file sent to one connection in pieces, each handed to a send that never
// waits: what the connection does not take now stays for the next turn. No socket here: the
// send is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

class CFileSender {
public:
    // Bytes read from the file at a time.
    static constexpr std::size_t kPieceBytes = std::size_t{256} * 1024;

    // The bytes the connection took now, 0 when it takes none; -1 it failed.
    using SendFn = std::function<long(const char* pData, std::size_t nCount)>;

    enum class Result {
        More,        // the bound of this turn was reached; the connection still takes bytes
        Full,        // the connection takes nothing now
        Done,        // every byte of the file has gone
        SendFailed,  // the connection failed
        ReadFailed,  // the file gave fewer bytes than it had when opened
    };

    // Opens the file and takes its size; false with the reason.
    bool Open(const std::filesystem::path& path, std::string& strError);
    // Hands the connection bytes until it takes none, the file is done, or about nBound
    // bytes have gone in this turn.
    Result Pump(const SendFn& send, std::size_t nBound);

    std::uint64_t Size() const { return m_nSize; }
    std::uint64_t Sent() const { return m_nSent; }

private:
    std::ifstream m_file;
    std::uint64_t m_nSize = 0;
    std::uint64_t m_nSent = 0;
    std::uint64_t m_nRead = 0;
    std::vector<char> m_piece;  // read and not yet taken: [m_nPieceAt, size)
    std::size_t m_nPieceAt = 0;
};
