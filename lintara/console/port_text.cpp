// port_text.cpp - reading the port the operator typed.
#include "port_text.h"

namespace {

bool IsSpace(wchar_t c) {
    return c == L' ' || (c >= L'\t' && c <= L'\r');
}

}  // namespace

// Parsing stops at the first non-digit, so "80x" gives 80; nullopt means no digit followed the
// blanks and optional sign.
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
        // Clamping here keeps the next value * 10 + 9 within 64 bits, however many digits follow.
        if (value > 0xFFFFFFFFu) {
            bOverflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Returned before the sign is applied, so "-5000000000" also gives 4294967295.
    if (bOverflow) {
        return 0xFFFFFFFFu;
    }
    const auto n = static_cast<std::uint32_t>(value);
    // Negation wraps modulo 2^32: "-1" gives 4294967295.
    return bNegative ? static_cast<std::uint32_t>(0u - n) : n;
}
