// pty_devices.h - a device directory whose COM4 is the slave side of a fresh pseudo-terminal,
// with CORVANE_DEVICE_DIR pointing at it, for tests and benchmarks of the real device layer.
// The test plays the modules on the master side. (The Windows build of the benchmark has only
// the thread figures below, from testing/win32/thread_stats.cpp.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvane::testing {

class PtyDevices {
public:
    PtyDevices() = default;
    // Removes COM4 and any COM5 and MIO1 a test put there, the directory, and the variable.
    ~PtyDevices();
    PtyDevices(const PtyDevices&) = delete;
    PtyDevices& operator=(const PtyDevices&) = delete;

    // False (with nothing left behind to clean up but what the destructor removes) on failure.
    // Like the simulator, this keeps its own slave descriptor open, so that the library's
    // closing of the port never hangs up the master.
    bool create();

    const std::string& dir() const { return dir_; }
    int master() const { return master_; }  // non-blocking
    int slave() const { return slave_; }

private:
    std::string dir_;
    int master_ = -1;
    int slave_ = -1;
};

// CPU time the calling thread has used, in milliseconds, and the clock it is read from.
double threadCpuMs();
const char* threadCpuClock();
// Times the calling thread has gone to sleep of its own accord (waits, sleeps) and woken again;
// -1 where the system does not count them (Windows).
long threadWakes();

}  // namespace corvane::testing
