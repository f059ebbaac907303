// host_native.h - the Windows side of host_state.h and of files.h's temporary folders.
#pragma once

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace lt {

// Windows takes the local time from the machine's zone, and a process cannot change that for
// itself alone (SetTimeZoneInformation changes it for every program and needs a privilege).
inline bool UseTimeZone(const char*) {
    return false;
}

// NUL takes every write; Windows has no device that refuses them all.
inline std::optional<RefusingFile> FileThatRefusesWrites() {
    return std::nullopt;
}

// None: Windows' file system holds no FIFOs, and std::filesystem finds no device (NUL) or
// named pipe there at all.
inline std::vector<std::filesystem::path> NonRegularFiles(const std::filesystem::path&) {
    return {};
}

// A fresh folder <temp>\<prefix>_<number> in the user's temporary folder; empty when none
// could be made. create_directory fails on one that exists, so two processes never share one.
inline std::filesystem::path NativeTempDir(const std::string& strPrefix) {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return {};
    }
    std::random_device random;
    for (int n = 0; n < 100; ++n) {
        const std::filesystem::path dir = root / (strPrefix + "_" + std::to_string(random()));
        if (std::filesystem::create_directory(dir, ec)) {
            return dir;
        }
    }
    return {};
}

}  // namespace lt
