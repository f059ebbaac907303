// settings_store.cpp - the settings store in the registry under HKEY_CURRENT_USER: a key path
// with '/' between its parts is the registry key with '\', a value a REG_DWORD (a REG_BINARY of
// at most 4 bytes reads as the file of the other backend does). Keys are opened, never created.
#include <windows.h>

#include "corvane/platform/settings_store.h"

namespace corvane::platform {
namespace {

// The names are ASCII; '/' separates the parts of a key path.
std::wstring wide(const std::string& text, bool keyPath) {
    std::wstring out;
    out.reserve(text.size());
    for (char c : text) {
        out += keyPath && c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return out;
}

}  // namespace

std::optional<std::uint32_t> SettingsStore_readDword(const std::string& key,
                                                     const std::string& value) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, wide(key, true).c_str(), 0, KEY_QUERY_VALUE, &opened) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // A shorter value fills the low bytes of a number that starts at 0; a longer one fails.
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    DWORD size = sizeof bytes;
    DWORD type = REG_NONE;
    const LONG queried =
        ::RegQueryValueExW(opened, wide(value, false).c_str(), nullptr, &type, bytes, &size);
    ::RegCloseKey(opened);
    if (queried != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Text, a 64-bit or a big-endian number are no number of this store, whatever their bytes.
    const bool number = (type == REG_DWORD && size == sizeof bytes) || type == REG_BINARY;
    if (!number) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool SettingsStore_writeDword(const std::string& key, const std::string& value,
                              std::uint32_t number) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, wide(key, true).c_str(), 0, KEY_SET_VALUE, &opened) !=
        ERROR_SUCCESS) {
        return false;
    }
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
        static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)};
    const LONG set =
        ::RegSetValueExW(opened, wide(value, false).c_str(), 0, REG_DWORD, bytes, sizeof bytes);
    ::RegCloseKey(opened);
    return set == ERROR_SUCCESS;
}

}  // namespace corvane::platform
