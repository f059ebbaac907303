// received_text.h - how a received chunk becomes one line of text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The received bytes up to the first zero byte (or nEnd bytes when none comes earlier), as
// UTF-8 when they are valid UTF-8 and otherwise as GB18030; a byte sequence valid in neither
// becomes U+FFFD. Never fails.
std::wstring DecodeReceived(const char* pData, std::size_t nMax);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);
