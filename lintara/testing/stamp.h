// stamp.h - the time stamp of a received line, worked out from the C library alone.
#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lt {

// Milliseconds since the epoch, by the wall clock the program stamps its lines with.
inline std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "[HH:MM:SS.mmm]" of an instant in the local time.
inline std::string LocalStamp(std::int64_t nMs) {
    const time_t t = static_cast<time_t>(nMs / 1000);
    struct tm parts {};
    localtime_r(&t, &parts);
    char sz[32];
    std::snprintf(sz, sizeof sz, "[%02d:%02d:%02d.%03d]", parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(nMs % 1000));
    return sz;
}

}  // namespace lt
