// received_text.h - how a received chunk becomes text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "utf8.h"

// The received bytes up to the first zero byte (or nMax bytes when none comes earlier), as
// UTF-8 when they are valid UTF-8 and otherwise as GB18030; a byte sequence valid in neither
// becomes U+FFFD. Never fails.
std::u32string DecodeReceived(const char* pData, std::size_t nMax);
