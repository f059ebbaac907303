// host_native.h - the Windows side of host_state.h and of files.h's temporary folders.
#pragma once

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace lt {

// Windows takes the local time from the machine's zone, which a process cannot change for
// itself alone (SetTimeZoneInformation changes it for every program and needs a privilege).
// So true only when the zone is that one already, without summer time: under wine, the TZ
// that the process started with.
inline bool UseTimeZone(const char* pszZone) {
    // "NAME[+|-]hh[:mm]": the offset west of UTC, which Windows' bias counts in minutes.
    const char* p = pszZone;
    while (std::isalpha(static_cast<unsigned char>(*p)) != 0) {
        ++p;
    }
    long nSign = 1;
    if (*p == '+' || *p == '-') {
        nSign = *p == '-' ? -1 : 1;
        ++p;
    }
    if (std::isdigit(static_cast<unsigned char>(*p)) == 0) {
        return false;
    }
    char* pEnd = nullptr;
    const long nHours = std::strtol(p, &pEnd, 10);
    long nMinutes = 0;
    if (*pEnd == ':') {
        nMinutes = std::strtol(pEnd + 1, &pEnd, 10);
    }
    if (*pEnd != '\0') {
        return false;  // a zone with summer time rules is not compared
    }
    TIME_ZONE_INFORMATION zone{};
    if (::GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) {
        return false;
    }
    const bool bNoSummerTime = zone.DaylightDate.wMonth == 0 || zone.DaylightBias == 0;
    return bNoSummerTime && zone.Bias == nSign * (nHours * 60 + nMinutes);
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
