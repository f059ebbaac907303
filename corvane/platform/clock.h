// clock.h - the one way the library waits. The POSIX layer sleeps for real; the fake device
// advances its virtual clock, so tests of 100 polls take no real time.
#pragma once

#include <cstdint>

namespace corvane::platform {

void sleepMs(int milliseconds);
void sleepUs(std::int64_t microseconds);
// A monotonic clock: microseconds since some fixed point.
std::int64_t nowUs();

}  // namespace corvane::platform
