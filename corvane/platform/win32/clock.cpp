// clock.cpp - clock.h on the Win32 API. Sleep counts in whole milliseconds and, on a system
// left at its default timer period, in steps of about 15.6 ms: the pauses of the polling need
// better, so they wait on a waitable timer of the thread's own (a high-resolution one where the
// system has it).
#include <windows.h>

#include <chrono>
#include <cstdint>

#include "corvane/platform/clock.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace corvane::platform {
namespace {

class ThreadTimer {
public:
    ThreadTimer()
        : timer_(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS)) {
        if (timer_ == nullptr) {
            timer_ = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
        }
    }
    ~ThreadTimer() {
        if (timer_ != nullptr) {
            ::CloseHandle(timer_);
        }
    }
    ThreadTimer(const ThreadTimer&) = delete;
    ThreadTimer& operator=(const ThreadTimer&) = delete;

    void sleep(std::int64_t microseconds) {
        LARGE_INTEGER due;
        due.QuadPart = -microseconds * 10;  // relative, in 100 ns units
        if (timer_ == nullptr ||
            ::SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE) == 0 ||
            ::WaitForSingleObject(timer_, INFINITE) != WAIT_OBJECT_0) {
            ::Sleep(static_cast<DWORD>((microseconds + 999) / 1000));
        }
    }

private:
    HANDLE timer_;
};

}  // namespace

void sleepMs(int milliseconds) {
    sleepUs(static_cast<std::int64_t>(milliseconds) * 1000);
}

void sleepUs(std::int64_t microseconds) {
    if (microseconds <= 0) {
        return;
    }
    thread_local ThreadTimer timer;
    timer.sleep(microseconds);
}

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace corvane::platform
