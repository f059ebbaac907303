// consoletext.h - the console's text rules that need no window: decoding received bytes,
// reading the port text, formatting the host's addresses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The received bytes up to the first zero byte (or nEnd bytes when none comes earlier), as
// UTF-8 when they are valid UTF-8 and otherwise as GB18030; a byte sequence valid in neither
// becomes U+FFFD. Never fails.
std::wstring DecodeReceived(const char* pData, std::size_t nMax);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Reads an unsigned decimal number the way formatted input does: leading white space and one
// sign are accepted, reading stops at the first non-digit, a negative number wraps modulo
// 2^32 and a number too large saturates at 4294967295. No digit at all: no value.
std::optional<std::uint32_t> ReadUnsigned(std::wstring_view text);

using Ipv4Bytes = std::array<std::uint8_t, 4>;

// Every byte as "%u " with ". " before all but the first byte of an address; the addresses
// back to back: {10,0,0,7} gives "10 . 0 . 0 . 7 ".
std::wstring FormatAddresses(const std::vector<Ipv4Bytes>& addresses);

// The IPv4 addresses of the interfaces that are up, loopback left out, in system order.
std::vector<Ipv4Bytes> LocalInterfaceAddresses();
