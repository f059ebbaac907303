// thread_stats.cpp - the thread figures of pty_devices.h on Windows. GetThreadTimes counts in
// the scheduler's ticks (about 15.6 ms on Windows, 10 ms under wine): a mean over many commands
// says more than any one of them. Windows keeps no count of a thread's voluntary waits.
#include <windows.h>

#include "corvane/testing/pty_devices.h"

namespace corvane::testing {

double threadCpuMs() {
    FILETIME created;
    FILETIME exited;
    FILETIME kernel;
    FILETIME user;
    if (::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user) == 0) {
        return 0;
    }
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10'000.0;  // 100 ns units
}

const char* threadCpuClock() {
    return "GetThreadTimes";
}

long threadWakes() {
    return -1;
}

}  // namespace corvane::testing
