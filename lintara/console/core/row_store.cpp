// row_store.cpp - the rows of a list.
#include "row_store.h"

#include <algorithm>
#include <utility>

#include "utf8.h"

std::string CRowStore::DroppedNote(std::uint64_t nDropped) {
    return "（已省略最早的 " + std::to_string(nDropped) + " 行）";
}

void CRowStore::SetLimits(std::size_t nMaxRows, std::size_t nMaxBytes) {
    m_nMaxRows = nMaxRows;
    m_nMaxBytes = nMaxBytes;
    DropOldest();
}

void CRowStore::Append(std::string_view text) {
    AppendRow(text, false);
    DropOldest();
}

void CRowStore::AppendRecord(std::string_view record) {
    AppendRow(record, true);
    DropOldest();
}

void CRowStore::SetRecordFormat(std::function<std::string(std::string_view)> fnFormat) {
    m_fnFormat = std::move(fnFormat);
}

void CRowStore::AppendRecord(std::initializer_list<std::string_view> pieces) {
    std::size_t nBytes = 0;
    for (std::string_view piece : pieces) {
        nBytes += piece.size();
    }
    Block& block = BlockFor(nBytes, true);
    for (std::string_view piece : pieces) {
        block.text.append(piece);
    }
    DropOldest();
}

CRowStore::Block& CRowStore::BlockFor(std::size_t nBytes, bool bRecord) {
    if (m_blocks.empty() || m_blocks.back().offsets.size() == kBlockRows) {
        // Rows of one source are much alike: the block before says how much room the next
        // needs, so that a block is filled without being moved while it grows.
        const std::size_t nRoom = m_blocks.empty() ? std::min(nBytes * kBlockRows, kFirstBlockRoom)
                                                   : m_blocks.back().text.size();
        m_blocks.push_back(std::move(m_spare));
        m_spare = Block();
        m_blocks.back().text.reserve(nRoom);
        m_blocks.back().offsets.reserve(kBlockRows);
    }
    Block& block = m_blocks.back();
    block.offsets.push_back(static_cast<std::uint32_t>(block.text.size()) |
                            (bRecord ? kRecordBit : 0u));
    ++m_nRows;
    m_nBytes += nBytes;
    return block;
}

void CRowStore::AppendRow(std::string_view row, bool bRecord) {
    BlockFor(row.size(), bRecord).text.append(row);
}

void CRowStore::DropOldest() {
    // The newest block always stays, so the newest rows are never what goes.
    while ((m_nRows > m_nMaxRows || m_nBytes > m_nMaxBytes) && m_blocks.size() > 1) {
        const Block& oldest = m_blocks.front();
        m_nRows -= oldest.offsets.size();
        m_nBytes -= oldest.text.size();
        m_nDropped += oldest.offsets.size();
        // Kept for the next block: a list at its bound then stores without allocating.
        m_spare = std::move(m_blocks.front());
        m_spare.text.clear();
        m_spare.offsets.clear();
        m_blocks.pop_front();
    }
}

void CRowStore::Delete(std::size_t n) {
    if (n < NoteEntries() || n >= Count()) {
        return;
    }
    const std::size_t nGone = n - NoteEntries();
    CRowStore old;
    old.m_blocks.swap(m_blocks);
    const std::size_t nRows = m_nRows;
    m_nRows = 0;
    m_nBytes = 0;
    for (std::size_t r = 0; r < nRows; ++r) {
        if (r != nGone) {
            bool bRecord = false;
            const std::string_view row = old.Row(r, &bRecord);
            AppendRow(row, bRecord);
        }
    }
}

void CRowStore::Clear() {
    std::deque<Block>().swap(m_blocks);
    m_spare = Block();
    m_nRows = 0;
    m_nBytes = 0;
    m_nDropped = 0;
}

std::string_view CRowStore::Row(std::size_t nRow, bool* pbRecord) const {
    const Block& block = m_blocks[nRow / kBlockRows];
    const std::size_t i = nRow % kBlockRows;
    const std::size_t nBegin = block.offsets[i] & ~kRecordBit;
    const std::size_t nEnd =
        i + 1 < block.offsets.size() ? block.offsets[i + 1] & ~kRecordBit : block.text.size();
    if (pbRecord != nullptr) {
        *pbRecord = (block.offsets[i] & kRecordBit) != 0;
    }
    return std::string_view(block.text).substr(nBegin, nEnd - nBegin);
}

std::string CRowStore::Text(std::size_t n) const {
    if (n >= Count()) {
        return std::string();
    }
    if (n < NoteEntries()) {
        return DroppedNote(m_nDropped);
    }
    bool bRecord = false;
    const std::string_view row = Row(n - NoteEntries(), &bRecord);
    if (bRecord) {
        return m_fnFormat ? m_fnFormat(row) : std::string();
    }
    return std::string(row);
}

std::optional<std::string_view> CRowStore::Record(std::size_t n) const {
    if (n < NoteEntries() || n >= Count()) {
        return std::nullopt;
    }
    bool bRecord = false;
    const std::string_view row = Row(n - NoteEntries(), &bRecord);
    return bRecord ? std::optional<std::string_view>(row) : std::nullopt;
}

std::size_t CRowStore::StorageBytes() const {
    std::size_t nBytes = 0;
    for (const Block& block : m_blocks) {
        nBytes += block.text.capacity() + block.offsets.capacity() * sizeof(std::uint32_t);
    }
    return nBytes + m_spare.text.capacity() + m_spare.offsets.capacity() * sizeof(std::uint32_t);
}

std::string CRowStore::ShownText(std::size_t n) const {
    std::string strRow = Text(n);
    BlankControls(strRow);
    return strRow;
}
