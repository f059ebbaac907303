// consoletext.cpp - decoding, port reading and address formatting.
#include "consoletext.h"

#include <arpa/inet.h>
#include <iconv.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

namespace {

// Only the GB18030 path needs this; UTF-8 text is checked whole before it is decoded.
constexpr wchar_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at p (1..4), or 0 when it is not one.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t nLeft) {
    // Reads p[0] unchecked, so nLeft must be at least 1; both callers loop only while i is below
    // the size.
    const unsigned char c = p[0];
    if (c < 0x80) {
        return 1;
    }
    std::size_t n = 0;
    // These bounds apply to the second byte alone. Narrowing them rejects overlong forms: E0 80 80
    // fails because 80 is below A0.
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
    // The length test must come first: it keeps p[1] and the loop below from reading past the end
    // of the text.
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

// Requires text that IsValidUtf8 has accepted: a length of 0 would fall into the default case and
// i would never advance.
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
                // C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
                cp = (p[i] & 0x1Fu) << 6 | (p[i + 1] & 0x3Fu);
                break;
            case 3:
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

// Opening a converter costs more than converting a chunk: one per thread, kept.
class CGb18030Converter {
public:
    // iconv_open takes the target encoding first, then the source.
    CGb18030Converter() : m_cd(iconv_open("WCHAR_T", "GB18030")) {}
    ~CGb18030Converter() {
        if (IsOpen()) {
            iconv_close(m_cd);
        }
    }
    CGb18030Converter(const CGb18030Converter&) = delete;
    CGb18030Converter& operator=(const CGb18030Converter&) = delete;

    // iconv_open reports failure as -1 cast to iconv_t, not as null.
    bool IsOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

std::wstring DecodeGb18030(std::string_view bytes) {
    static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 here");
    std::wstring out;
    thread_local CGb18030Converter converter;
    if (!converter.IsOpen()) {
        // Without the converter every non-ASCII byte is shown as unreadable, never dropped.
        for (unsigned char c : bytes) {
            out.push_back(c < 0x80 ? static_cast<wchar_t>(c) : kReplacement);
        }
        return out;
    }
    iconv_t cd = converter.Get();
    // The converter outlives the call, so any shift state left by the previous text is cleared
    // first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv wants a pointer to non-const input, hence the copy; pIn and nIn then track what is
    // left of it.
    std::string in(bytes);
    char* pIn = in.data();
    std::size_t nIn = in.size();
    // One input byte never gives more than one wide character.
    std::wstring buf(in.size() + 1, L'\0');
    while (nIn > 0) {
        // Each pass refills buf from its start, since the previous pass has already been appended
        // to out.
        char* pOut = reinterpret_cast<char*>(buf.data());
        std::size_t nOut = buf.size() * sizeof(wchar_t);
        const std::size_t r = iconv(cd, &pIn, &nIn, &pOut, &nOut);
        // Appended before the error test, because iconv may have converted good characters ahead
        // of the byte it stopped at.
        out.append(buf.data(), reinterpret_cast<wchar_t*>(pOut) - buf.data());
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or a sequence cut off at the end: show one replacement, skip one byte.
            out.push_back(kReplacement);
            // iconv leaves pIn at the start of the bad sequence, so stepping one byte guarantees
            // progress: 41 FF 42 becomes A, U+FFFD, B.
            ++pIn;
            --nIn;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

bool IsSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

}  // namespace

// Empty text counts as valid.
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

// Text ends at the first zero byte or at nMax, so no terminator is needed. The encoding is chosen
// for the whole text: one malformed sequence sends all of it through GB18030. C4 E3, for instance,
// fails as UTF-8 because E3 is above BF, and is decoded as one GB18030 character.
std::wstring DecodeReceived(const char* pData, std::size_t nMax) {
    if (pData == nullptr) {
        return std::wstring();
    }
    const void* pZero = std::memchr(pData, 0, nMax);
    const std::size_t n = pZero ? static_cast<const char*>(pZero) - pData : nMax;
    const std::string_view bytes(pData, n);
    return IsValidUtf8(bytes) ? DecodeUtf8(bytes) : DecodeGb18030(bytes);
}

// Gives nullopt only when no digit follows the optional spaces and sign. Whatever comes after the
// digits is ignored, so "12abc" reads as 12.
std::optional<std::uint32_t> ReadUnsigned(std::wstring_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool bNegative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        bNegative = text[i] == L'-';
        ++i;
    }
    if (i == text.size() || text[i] < L'0' || text[i] > L'9') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    bool bOverflow = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - L'0');
        // Clamping each time keeps the next value * 10 + 9 well inside 64 bits however many digits
        // follow.
        if (value > 0xFFFFFFFFu) {
            bOverflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Overflow wins over the sign: "-99999999999" also gives 0xFFFFFFFF.
    if (bOverflow) {
        return 0xFFFFFFFFu;
    }
    const auto n = static_cast<std::uint32_t>(value);
    // A minus wraps modulo 2^32, so "-5" gives 4294967291.
    return bNegative ? static_cast<std::uint32_t>(0u - n) : n;
}

// Every number is followed by a space, the last included: bytes 10, 0, 0, 1 give "10 . 0 . 0 . 1
// ". The next address follows with no other separator, and an empty list gives empty text.
std::wstring FormatAddresses(const std::vector<Ipv4Bytes>& addresses) {
    std::wstring text;
    for (const Ipv4Bytes& a : addresses) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (i != 0) {
                text += L". ";
            }
            text += std::to_wstring(static_cast<unsigned>(a[i]));
            text += L' ';
        }
    }
    return text;
}

// Gives one entry per IPv4 address, so an interface with several appears several times. A failed
// query returns the same empty list as a host with no match.
std::vector<Ipv4Bytes> LocalInterfaceAddresses() {
    std::vector<Ipv4Bytes> result;
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) {
        return result;
    }
    for (const ifaddrs* p = pList; p != nullptr; p = p->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before the
        // family is read.
        if (p->ifa_addr == nullptr || p->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        if ((p->ifa_flags & IFF_UP) == 0 || (p->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        const auto* pIn = reinterpret_cast<const sockaddr_in*>(p->ifa_addr);
        Ipv4Bytes bytes;
        // s_addr is in network byte order, so a plain copy puts the first octet at index 0 on any
        // host.
        std::memcpy(bytes.data(), &pIn->sin_addr.s_addr, bytes.size());
        result.push_back(bytes);
    }
    // The loop reads nodes owned by pList, so the list is released only after the addresses are
    // copied out.
    freeifaddrs(pList);
    return result;
}
