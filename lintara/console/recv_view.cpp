// recv_view.cpp - records, views, hex text.
#include "recv_view.h"

#include <cstring>

#include "lintara/platform/host.h"
#include "received_text.h"

namespace {

// Packs a received chunk with its time and sender address into a flat byte record, unpacks such
// records and turns them into display lines. EncodeRecvRecord and DecodeRecvRecord share one
// layout: eight time bytes, lowest first, one byte of address length, the address, then the
// payload up to the end of the blob. A change to one side must be matched on the other.
// FormatRecvLine takes an unpacked record and a view that selects the time stamp and hex or text.
// ParseHex goes the other way, from hex text to bytes.
constexpr std::size_t kTimeBytes = 8;

// Surrogates and values past U+10FFFF are replaced by U+FFFD first, so the appended bytes are
// well-formed UTF-8. U+6765, for example, takes the three-byte branch and becomes E6 9D A5.
void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The result is -1 for a non-digit, because 0 is a real digit value.
int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

// 0x3000 is the ideographic space, the full-width blank of Chinese text.
bool IsBlank(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0x3000;
}

}  // namespace

std::string ToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    // Each wchar_t is taken as a whole code point, which relies on a 32-bit wchar_t.
    for (wchar_t c : text) {
        AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

std::string EncodeRecvRecord(std::int64_t nTimeMs, std::wstring_view address,
                             std::string_view bytes) {
    std::string utf8 = ToUtf8(address);
    // The length has to fit in one byte of the record, so the limit counts UTF-8 bytes, not
    // characters.
    if (utf8.size() > 255) {
        utf8.resize(255);
    }
    std::string blob;
    blob.reserve(kTimeBytes + 1 + utf8.size() + bytes.size());
    // Unsigned, so that the shifts below work on the plain bit pattern, for negative times too. A
    // time of 0x0102 is stored as 02 01 and six zero bytes.
    const auto nTime = static_cast<std::uint64_t>(nTimeMs);
    for (std::size_t i = 0; i < kTimeBytes; ++i) {
        blob.push_back(static_cast<char>((nTime >> (8 * i)) & 0xFF));
    }
    blob.push_back(static_cast<char>(utf8.size()));
    blob += utf8;
    blob += bytes;
    return blob;
}

// The smallest valid blob has 9 bytes: the time, a zero address length and no payload. Both length
// checks come before the first write to record, so a failed call leaves it unchanged.
bool DecodeRecvRecord(std::string_view blob, RecvRecord& record) {
    if (blob.size() < kTimeBytes + 1) {
        return false;
    }
    std::uint64_t nTime = 0;
    for (std::size_t i = 0; i < kTimeBytes; ++i) {
        // The step through unsigned char keeps a byte of 0x80 or more from being sign-extended
        // over the higher time bytes.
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

std::wstring TimeStamp(std::int64_t nTimeMs) {
    const hostplat::LocalTime t = hostplat::ToLocalTime(nTimeMs);
    wchar_t sz[32];
    std::swprintf(sz, std::size(sz), L"[%02d:%02d:%02d.%03d] ", t.nHour, t.nMinute, t.nSecond,
                  t.nMillisecond);
    return sz;
}

std::wstring HexBytes(std::string_view bytes) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            out.push_back(L' ');
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::wstring FormatRecvLine(const RecvRecord& record, RecvView view) {
    std::wstring strLine;
    if (view.bTime) {
        strLine = TimeStamp(record.nTimeMs);
    }
    strLine += L"来自： ";
    strLine += DecodeReceived(record.address.data(), record.address.size());
    strLine += L"  ";
    // Hex shows every payload byte, whereas the text form ends at the first zero byte.
    if (view.bHex) {
        strLine += HexBytes(record.bytes);
    } else {
        strLine += DecodeReceived(record.bytes.data(), record.bytes.size());
    }
    return strLine;
}

// Replaces one character by one, line breaks and tabs included, so the length and all positions
// stay the same.
void BlankControls(std::wstring& strLine) {
    for (wchar_t& c : strLine) {
        if (c < 0x20 || c == 0x7F) {
            c = L' ';
        }
    }
}

// Blanks may separate bytes but not the two digits of one byte: "41 0a" and "410a" give the same
// result, while "4 1" is a half byte. Positions in nAt count from 1, and an error discards the
// bytes read so far. For "41 4" the lone digit is reported at 4. Empty or blank text yields no
// bytes and sets no error.
HexResult ParseHex(std::wstring_view text) {
    HexResult result;
    int nHigh = -1;  // the first digit of a byte, while the second is awaited
    std::size_t nHighAt = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (IsBlank(c)) {
            if (nHigh >= 0) {
                result.error = HexResult::kHalfByte;
                result.nAt = nHighAt + 1;
                result.bytes.clear();
                return result;
            }
            continue;
        }
        const int d = HexDigit(c);
        if (d < 0) {
            result.error = HexResult::kNotHex;
            result.nAt = i + 1;
            result.bytes.clear();
            return result;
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
        result.error = HexResult::kHalfByte;
        result.nAt = nHighAt + 1;
        result.bytes.clear();
    }
    return result;
}

// Tabs and line breaks make the text not plain; empty input is plain. Bytes from 0x80 up pass
// here, since the UTF-8 check has already covered them.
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
