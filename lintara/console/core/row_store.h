// row_store.h - the rows of a list: text or records of the owner's own, back to back in
// blocks, so that hundreds of thousands of rows cost their bytes and little else. Bounded on
// request: past a bound the oldest rows go, a block at a time, and the first entry becomes a
// note saying how many went. Owner's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CRowStore {
public:
    // Past either bound the oldest rows go. Unbounded unless set.
    void SetLimits(std::size_t nMaxRows, std::size_t nMaxBytes);
    std::size_t MaxRows() const { return m_nMaxRows; }
    std::size_t MaxBytes() const { return m_nMaxBytes; }

    // A row of text (UTF-8).
    void Append(std::string_view text);
    // A row of bytes that the record format turns into its text whenever it is read, so that
    // a new format applies to every row held.
    void AppendRecord(std::string_view record);
    // The same, the record given as pieces written back to back: no copy of it is made first.
    void AppendRecord(std::initializer_list<std::string_view> pieces);
    void SetRecordFormat(std::function<std::string(std::string_view)> fnFormat);
    // Removes entry n (not the note).
    void Delete(std::size_t n);
    // Empties the store and releases its storage.
    void Clear();

    // Entries: the note of dropped rows, if any, then the rows.
    std::size_t Count() const { return NoteEntries() + m_nRows; }
    std::size_t RowCount() const { return m_nRows; }
    std::size_t NoteEntries() const { return m_nDropped > 0 ? 1 : 0; }
    // Oldest rows dropped to keep within the bounds since the store was last emptied.
    std::uint64_t DroppedCount() const { return m_nDropped; }
    // Entry n's text, UTF-8; empty past the end.
    std::string Text(std::size_t n) const;
    // As drawn and written out: control characters as blanks.
    std::string ShownText(std::size_t n) const;

    // Entry n's record as stored, when it is one (not the note, not a row of text).
    std::optional<std::string_view> Record(std::size_t n) const;
    // What the rows' storage takes, reserved room included.
    std::size_t StorageBytes() const;

    // The note's text for n dropped rows.
    static std::string DroppedNote(std::uint64_t nDropped);

private:
    // Row i of a block starts at offsets[i]. Every block but the last holds kBlockRows rows.
    struct Block {
        std::string text;
        std::vector<std::uint32_t> offsets;
    };
    static constexpr std::size_t kBlockRows = 1024;
    // At most this much is reserved for the first block, before any block has been filled.
    static constexpr std::size_t kFirstBlockRoom = 2u << 20;
    // An offset's top bit marks a row stored by AppendRecord.
    static constexpr std::uint32_t kRecordBit = 0x80000000u;

    std::string_view Row(std::size_t nRow, bool* pbRecord = nullptr) const;
    void AppendRow(std::string_view row, bool bRecord);
    // Block for a row of nBytes, a new one when the last is full.
    Block& BlockFor(std::size_t nBytes, bool bRecord);
    void DropOldest();

    std::deque<Block> m_blocks;
    Block m_spare;  // the storage of the last block dropped
    std::size_t m_nRows = 0;
    std::size_t m_nBytes = 0;
    std::uint64_t m_nDropped = 0;
    std::size_t m_nMaxRows = SIZE_MAX;
    std::size_t m_nMaxBytes = SIZE_MAX;
    std::function<std::string(std::string_view)> m_fnFormat;
};
