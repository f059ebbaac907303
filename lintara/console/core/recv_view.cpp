// recv_view.cpp - records, views, hex text.
#include "recv_view.h"

#include <algorithm>
#include <cstdio>

#include "lintara/platform/host.h"
#include "received_text.h"

namespace {

constexpr std::size_t kTimeBytes = RecvRecordHead::kTimeBytes;

int HexDigit(char32_t c) {
    if (c >= U'0' && c <= U'9') {
        return static_cast<int>(c - U'0');
    }
    if (c >= U'a' && c <= U'f') {
        return static_cast<int>(c - U'a') + 10;
    }
    if (c >= U'A' && c <= U'F') {
        return static_cast<int>(c - U'A') + 10;
    }
    return -1;
}

bool IsBlank(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == 0x3000;
}

}  // namespace

RecvRecordHead MakeRecvRecordHead(std::int64_t nTimeMs, std::string_view address) {
    RecvRecordHead head;
    head.address = address.substr(0, std::min<std::size_t>(address.size(), 255));
    const auto nTime = static_cast<std::uint64_t>(nTimeMs);
    for (std::size_t i = 0; i < kTimeBytes; ++i) {
        head.fixed[i] = static_cast<char>((nTime >> (8 * i)) & 0xFF);
    }
    head.fixed[kTimeBytes] = static_cast<char>(head.address.size());
    return head;
}

std::string EncodeRecvRecord(std::int64_t nTimeMs, std::string_view address,
                             std::string_view bytes) {
    const RecvRecordHead head = MakeRecvRecordHead(nTimeMs, address);
    std::string blob;
    blob.reserve(head.Fixed().size() + head.address.size() + bytes.size());
    blob += head.Fixed();
    blob += head.address;
    blob += bytes;
    return blob;
}

bool DecodeRecvRecord(std::string_view blob, RecvRecord& record) {
    if (blob.size() < kTimeBytes + 1) {
        return false;
    }
    std::uint64_t nTime = 0;
    for (std::size_t i = 0; i < kTimeBytes; ++i) {
        nTime |= static_cast<std::uint64_t>(static_cast<unsigned char>(blob[i])) << (8 * i);
    }
    const std::size_t nAddress = static_cast<unsigned char>(blob[kTimeBytes]);
    if (blob.size() < kTimeBytes + 1 + nAddress) {
        return false;
    }
    record.nTimeMs = static_cast<std::int64_t>(nTime);
    record.address = blob.substr(kTimeBytes + 1, nAddress);
    record.bytes = blob.substr(kTimeBytes + 1 + nAddress);
    return true;
}

std::string TimeStamp(std::int64_t nTimeMs) {
    const hostplat::LocalTime t = hostplat::ToLocalTime(nTimeMs);
    char sz[32];
    std::snprintf(sz, sizeof sz, "[%02d:%02d:%02d.%03d] ", t.nHour, t.nMinute, t.nSecond,
                  t.nMillisecond);
    return sz;
}

std::string DateTimeText(std::int64_t nTimeMs) {
    const hostplat::LocalTime t = hostplat::ToLocalTime(nTimeMs);
    char sz[48];
    std::snprintf(sz, sizeof sz, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.nYear, t.nMonth, t.nDay,
                  t.nHour, t.nMinute, t.nSecond, t.nMillisecond);
    return sz;
}

std::string HexBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            out.push_back(' ');
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::string FormatRecvLine(const RecvRecord& record, RecvView view) {
    std::string strLine;
    if (view.bTime) {
        strLine = TimeStamp(record.nTimeMs);
    }
    strLine += "来自： ";
    strLine += ToUtf8(DecodeReceived(record.address.data(), record.address.size()));
    strLine += "  ";
    if (view.bHex) {
        strLine += HexBytes(record.bytes);
    } else {
        strLine += ToUtf8(DecodeReceived(record.bytes.data(), record.bytes.size()));
    }
    return strLine;
}

HexResult ParseHex(std::string_view utf8) {
    const std::u32string text = FromUtf8(utf8);
    HexResult result;
    int nHigh = -1;  // the first digit of a byte, while the second is awaited
    std::size_t nHighAt = 0;
    const auto fail = [&](HexResult::Error error, std::size_t nAt) {
        result.error = error;
        result.nAt = nAt + 1;
        result.bytes.clear();
        return result;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (IsBlank(c)) {
            if (nHigh >= 0) {
                return fail(HexResult::kHalfByte, nHighAt);
            }
            continue;
        }
        const int d = HexDigit(c);
        if (d < 0) {
            return fail(HexResult::kNotHex, i);
        }
        if (nHigh < 0) {
            nHigh = d;
            nHighAt = i;
        } else {
            result.bytes.push_back(static_cast<char>(nHigh << 4 | d));
            nHigh = -1;
        }
    }
    if (nHigh >= 0) {
        return fail(HexResult::kHalfByte, nHighAt);
    }
    return result;
}

bool IsPlainText(std::string_view bytes) {
    if (!IsValidUtf8(bytes)) {
        return false;
    }
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            return false;
        }
    }
    return true;
}
