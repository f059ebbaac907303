// port_text.h - reading the port the operator typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads an unsigned decimal number the way formatted input does: leading white space and one
// sign are accepted, reading stops at the first non-digit, a negative number wraps modulo
// 2^32 and a number too large saturates at 4294967295. No digit at all: no value. UTF-8.
std::optional<std::uint32_t> ReadUnsigned(std::string_view text);
