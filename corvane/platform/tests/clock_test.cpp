// clock_test.cpp - the clock of the platform built for, against the standard library's steady
// clock: a pause never ends before its time, whatever the backend counts in.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "corvane/platform/clock.h"

namespace platform = corvane::platform;
using Clock = std::chrono::steady_clock;

namespace {

std::int64_t usSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Lengths with parts of a millisecond, one below a tick of a system timer left at its default
// period, and the module's 70 ms power-up.
constexpr std::int64_t kPausesUs[] = {1, 999, 1'500, 2'999, 10'250, 70'000};

TEST(Clock, SleepUsNeverEndsEarly) {
    for (const std::int64_t us : kPausesUs) {
        const auto start = Clock::now();
        platform::sleepUs(us);
        EXPECT_GE(usSince(start), us) << "a pause of " << us << " us";
    }
}

TEST(Clock, SleepMsNeverEndsEarly) {
    for (const int ms : {1, 2, 16, 70}) {
        const auto start = Clock::now();
        platform::sleepMs(ms);
        EXPECT_GE(usSince(start), ms * std::int64_t{1000}) << "a pause of " << ms << " ms";
    }
}

TEST(Clock, NowUsCountsMicrosecondsOfTheSteadyClock) {
    const auto outerStart = Clock::now();
    const std::int64_t start = platform::nowUs();
    platform::sleepUs(20'000);
    const std::int64_t elapsed = platform::nowUs() - start;
    const std::int64_t outer = usSince(outerStart);
    EXPECT_GE(elapsed, 20'000);
    // Read inside the outer span: more would be another unit or another clock.
    EXPECT_LE(elapsed, outer + 1'000);
}

}  // namespace
