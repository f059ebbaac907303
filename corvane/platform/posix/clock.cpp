// clock.cpp - clock.h on the standard library's sleep.
#include "corvane/platform/clock.h"

#include <chrono>
#include <thread>

namespace corvane::platform {

void sleepMs(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace corvane::platform
