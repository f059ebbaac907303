// port_text.cpp - reading the port the operator typed.
#include "port_text.h"

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::optional<std::uint32_t> ReadUnsigned(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) {
        ++i;
    }
    bool bNegative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        bNegative = text[i] == '-';
        ++i;
    }
    if (i == text.size() || text[i] < '0' || text[i] > '9') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    bool bOverflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > 0xFFFFFFFFu) {
            bOverflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (bOverflow) {
        return 0xFFFFFFFFu;
    }
    const auto n = static_cast<std::uint32_t>(value);
    return bNegative ? static_cast<std::uint32_t>(0u - n) : n;
}
