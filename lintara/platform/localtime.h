// localtime.h - wall-clock time of day in the host's time zone, for the console's time
// stamps. Implemented by a backend folder beside this header.
#pragma once

#include <cstdint>

namespace hostplat {

struct LocalTime {
    int nYear, nMonth, nDay;  // month 1..12, day 1..31
    int nHour, nMinute, nSecond, nMillisecond;
};

// Milliseconds since 1970-01-01 00:00 UTC (std::chrono::system_clock) as the host's local
// time. Any thread.
LocalTime ToLocalTime(std::int64_t nUnixMilliseconds);

}  // namespace hostplat
