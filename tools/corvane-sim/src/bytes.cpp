/*
 * Converts between byte strings and hex text and joins byte strings. toHex writes text that
 * parseHex reads back to the same bytes.
 */
#include "bytes.h"

namespace sim {

// The source must not lie inside `to`, because reserve may move its storage and leave the pointers
// dangling.
void append(Bytes& to, const std::uint8_t* begin, const std::uint8_t* end) {
    to.reserve(to.size() + static_cast<std::size_t>(end - begin));
    for (const std::uint8_t* p = begin; p < end; ++p) {
        to.push_back(*p);
    }
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        if (i != 0) {
            text += ' ';
        }
        text += kDigits[data[i] >> 4];
        text += kDigits[data[i] & 0x0F];
    }
    return text;
}

namespace {
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
}  // namespace

std::optional<Bytes> parseHex(std::string_view text) {
    Bytes bytes;
    // Value of a first digit waiting for its partner, or -1 between bytes. For "a5", 10 waits,
    // then 10 << 4 | 5 gives 0xA5.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ':') {
            // Separators may repeat between bytes but not split one: "A5  02" passes, "A 5" does
            // not.
            if (high >= 0) {
                return std::nullopt;  // a lone digit before a separator
            }
            continue;
        }
        int v = hexDigitValue(c);
        if (v < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = v;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | v));
            high = -1;
        }
    }
    if (high >= 0) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace sim
