// file_sender.cpp - a file in pieces for a send that never waits.
#include "file_sender.h"

#include <algorithm>
#include <system_error>

bool CFileSender::Open(const std::filesystem::path& path, std::string& strError) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        strError = (ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)).message();
        return false;
    }
    if (std::filesystem::is_directory(status)) {
        strError = "这是一个文件夹";
        return false;
    }
    // A pipe or a device has no size to send and may never end.
    if (!std::filesystem::is_regular_file(status)) {
        strError = "不是普通文件";
        return false;
    }
    const std::uintmax_t nSize = std::filesystem::file_size(path, ec);
    if (ec) {
        strError = ec.message();
        return false;
    }
    m_file.open(path, std::ios::binary);
    if (!m_file) {
        strError = "无法打开";
        return false;
    }
    m_nSize = nSize;
    m_nSent = m_nRead = 0;
    m_piece.clear();
    m_nPieceAt = 0;
    return true;
}

CFileSender::Result CFileSender::Pump(const SendFn& send, std::size_t nBound) {
    std::size_t nThisTurn = 0;
    while (m_nSent < m_nSize) {
        if (nThisTurn >= nBound) {
            return Result::More;
        }
        if (m_nPieceAt == m_piece.size()) {
            const std::size_t nWant =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, m_nSize - m_nRead));
            m_piece.resize(nWant);
            m_file.read(m_piece.data(), static_cast<std::streamsize>(nWant));
            if (static_cast<std::size_t>(m_file.gcount()) != nWant) {
                m_piece.clear();
                return Result::ReadFailed;
            }
            m_nRead += nWant;
            m_nPieceAt = 0;
        }
        const long nTaken = send(m_piece.data() + m_nPieceAt, m_piece.size() - m_nPieceAt);
        if (nTaken < 0) {
            return Result::SendFailed;
        }
        if (nTaken == 0) {
            return Result::Full;
        }
        const std::size_t nGone =
            std::min(static_cast<std::size_t>(nTaken), m_piece.size() - m_nPieceAt);
        m_nPieceAt += nGone;
        m_nSent += nGone;
        nThisTurn += nGone;
    }
    return Result::Done;
}
