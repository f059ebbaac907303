// received_text.cpp - how a received chunk becomes one line of text.
#include "received_text.h"

#include <cstring>

#include "lintara/platform/host.h"

namespace {

// Length of the well-formed UTF-8 sequence at p (1..4), or 0 when it is not one.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t nLeft) {
    const unsigned char c = p[0];
    if (c < 0x80) {
        return 1;
    }
    std::size_t n = 0;
    // lo and hi bound the second byte only. The leads E0, ED, F0 and F4 narrow them, which is what
    // rejects overlong forms, surrogates and values too large: E0 80 80 fails because 80 is below
    // A0.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) {
            lo = 0xA0;
        } else if (c == 0xED) {
            hi = 0x9F;  // no surrogates
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) {
            lo = 0x90;
        } else if (c == 0xF4) {
            hi = 0x8F;  // nothing past U+10FFFF
        }
    } else {
        return 0;
    }
    // The length test must stand first: it keeps p[1] and the reads in the loop below inside the
    // input when a sequence is cut off at the end.
    if (nLeft < n || p[1] < lo || p[1] > hi) {
        return 0;
    }
    for (std::size_t i = 2; i < n; ++i) {
        if (p[i] < 0x80 || p[i] > 0xBF) {
            return 0;
        }
    }
    return n;
}

// Expects bytes that IsValidUtf8 has accepted. A length of 0 would land in the default case and
// leave i where it is.
std::wstring DecodeUtf8(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = Utf8SequenceLength(p + i, bytes.size() - i);
        char32_t cp = 0;
        switch (n) {
            case 1:
                cp = p[i];
                break;
            case 2:
                cp = (p[i] & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
                break;
            case 3:
                // For E4 B8 AD this gives 0x4000 | 0xE00 | 0x2D, which is U+4E2D.
                cp = (p[i] & 0x0Fu) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
                break;
            default:
                cp = (p[i] & 0x07u) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 |
                     (p[i + 3] & 0x3Fu);
                break;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += n;
    }
    return out;
}

}  // namespace

// Steps from sequence to sequence and stops at the first bad one; empty input counts as valid.
bool IsValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = Utf8SequenceLength(p + i, bytes.size() - i);
        if (n == 0) {
            return false;
        }
        i += n;
    }
    return true;
}

std::wstring DecodeReceived(const char* pData, std::size_t nMax) {
    if (pData == nullptr) {
        return std::wstring();
    }
    const void* pZero = std::memchr(pData, 0, nMax);
    const std::size_t n = pZero ? static_cast<const char*>(pZero) - pData : nMax;
    const std::string_view bytes(pData, n);
    // The choice is made for the whole chunk, so one malformed sequence sends all of it through
    // GB18030. The check also meets DecodeUtf8's precondition.
    return IsValidUtf8(bytes) ? DecodeUtf8(bytes) : hostplat::DecodeGb18030(bytes);
}
