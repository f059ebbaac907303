// localtime.cpp - local time through the C library's time zone rules.
#include "lintara/platform/localtime.h"

#include <time.h>

namespace hostplat {

LocalTime ToLocalTime(std::int64_t nUnixMilliseconds) {
    // Floor division, so that an instant before 1970 keeps a millisecond part of 0..999.
    std::int64_t nSeconds = nUnixMilliseconds / 1000;
    std::int64_t nMillis = nUnixMilliseconds % 1000;
    if (nMillis < 0) {
        nMillis += 1000;
        --nSeconds;
    }
    const time_t t = static_cast<time_t>(nSeconds);
    struct tm parts {};
    if (localtime_r(&t, &parts) == nullptr) {
        return LocalTime{1970, 1, 1, 0, 0, 0, static_cast<int>(nMillis)};
    }
    return LocalTime{
        parts.tm_year + 1900, parts.tm_mon + 1,         parts.tm_mday, parts.tm_hour, parts.tm_min,
        parts.tm_sec,         static_cast<int>(nMillis)};
}

}  // namespace hostplat
