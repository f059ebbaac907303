// received_text.cpp - how a received chunk becomes text.
#include "received_text.h"

#include <cstring>

#include "lintara/platform/host.h"

std::u32string DecodeReceived(const char* pData, std::size_t nMax) {
    if (pData == nullptr) {
        return std::u32string();
    }
    const void* pZero = std::memchr(pData, 0, nMax);
    const std::size_t n =
        pZero ? static_cast<std::size_t>(static_cast<const char*>(pZero) - pData) : nMax;
    const std::string_view bytes(pData, n);
    // The host's converter hands back its wide text, whatever the width of wchar_t.
    return IsValidUtf8(bytes) ? FromUtf8(bytes) : ToUtf32(hostplat::DecodeGb18030(bytes));
}
