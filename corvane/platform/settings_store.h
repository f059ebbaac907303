// settings_store.h - the current user's settings: a key path ("ControlPanel/BackLight") and a
// value name holding a 32-bit number. Keys are opened, never created. On POSIX a key is a
// directory below $XDG_CONFIG_HOME/corvane/HKEY_CURRENT_USER and a value a file holding its bytes,
// replaced by renaming a complete temporary file over it; on Windows they are the registry's own
// under HKEY_CURRENT_USER.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::platform {

// A little-endian number of up to 4 bytes (a shorter value leaves the high bytes 0); none when
// the key or the value is missing or the value is longer than 4 bytes, and in the registry when
// it is neither a REG_DWORD of 4 bytes nor a REG_BINARY.
std::optional<std::uint32_t> SettingsStore_readDword(const std::string& key,
                                                     const std::string& value);
// False when the key does not exist or the value could not be replaced.
bool SettingsStore_writeDword(const std::string& key, const std::string& value,
                              std::uint32_t number);

}  // namespace corvane::platform
