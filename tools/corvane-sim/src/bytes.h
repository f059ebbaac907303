// bytes.h - byte strings and their hex text, shared by the models, the card files and the log.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// Appends [begin, end). Out of line on purpose: g++ 12 at -O2 warns wrongly (array-bounds,
// stringop-overflow) about vector::insert into short vectors built from initializer lists.
void append(Bytes& to, const std::uint8_t* begin, const std::uint8_t* end);
template <typename Range>
void append(Bytes& to, const Range& from) {
    append(to, from.data(), from.data() + from.size());
}

// "A5 02 04" style, upper case, one blank between bytes.
std::string toHex(const std::uint8_t* data, std::size_t size);
inline std::string toHex(const Bytes& bytes) {
    return toHex(bytes.data(), bytes.size());
}

// Accepts pairs of hex digits separated by blanks, colons or nothing ("A50204", "a5:02 04").
// Nothing on an odd digit count or any other character.
std::optional<Bytes> parseHex(std::string_view text);

}  // namespace sim
