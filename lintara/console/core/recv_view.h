// recv_view.h - how the receive list keeps and shows a received chunk, and the operator's byte
// texts (the reply, what the send dialog sends). Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the receive list shows of each chunk; both off is the plain line.
struct RecvView {
    bool bTime = false;  // "[HH:MM:SS.mmm] " first
    bool bHex = false;   // every byte of the chunk as hex instead of its text
};

// One chunk as the list keeps it: arrival time, the sender's address and the raw bytes, so
// that any view can be drawn from it later.
struct RecvRecord {
    std::int64_t nTimeMs = 0;  // milliseconds since 1970 UTC, when the receive thread got it
    std::string_view address;  // UTF-8
    std::string_view bytes;    // all of the chunk, zero bytes included
};

// What comes before the chunk's bytes in its record: the time, the address's length and the
// address, which is cut to 255 bytes.
struct RecvRecordHead {
    static constexpr std::size_t kTimeBytes = 8;
    char fixed[kTimeBytes + 1] = {};
    std::string_view address;
    std::string_view Fixed() const { return std::string_view(fixed, sizeof fixed); }
};
RecvRecordHead MakeRecvRecordHead(std::int64_t nTimeMs, std::string_view address);

// The head, then the bytes.
std::string EncodeRecvRecord(std::int64_t nTimeMs, std::string_view address,
                             std::string_view bytes);
// False when the blob is not one that EncodeRecvRecord made.
bool DecodeRecvRecord(std::string_view blob, RecvRecord& record);

// The line of a chunk in a view: "来自： " + address + "  " + the text up to the first zero
// byte, or + every byte as upper-case hex pairs separated by one blank.
std::string FormatRecvLine(const RecvRecord& record, RecvView view);

// "[HH:MM:SS.mmm] " in the host's local time.
std::string TimeStamp(std::int64_t nTimeMs);
// "2026-12-24 21:05:09.007" in the host's local time.
std::string DateTimeText(std::int64_t nTimeMs);
// "41 00 FF"
std::string HexBytes(std::string_view bytes);

// Hex text as bytes: pairs of digits (either case), blanks allowed between pairs.
struct HexResult {
    enum Error { kNone, kNotHex, kHalfByte } error = kNone;
    std::size_t nAt = 0;  // 1-based character (code point) position of the error
    std::string bytes;
};
HexResult ParseHex(std::string_view text);

// True when the bytes are shown well as text: valid UTF-8 without control characters.
bool IsPlainText(std::string_view bytes);
