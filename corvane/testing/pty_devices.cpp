// pty_devices.cpp - pty_devices.h on Linux.
#include "corvane/testing/pty_devices.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace corvane::testing {

bool PtyDevices::create() {
    char tmpl[] = "/tmp/corvane-dev-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        return false;
    }
    dir_ = tmpl;
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        return false;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    if (::symlink(name, (dir_ + "/COM4").c_str()) != 0) {
        return false;
    }
    return ::setenv("CORVANE_DEVICE_DIR", dir_.c_str(), 1) == 0;
}

PtyDevices::~PtyDevices() {
    if (master_ >= 0) {
        ::close(master_);
    }
    if (slave_ >= 0) {
        ::close(slave_);
    }
    if (!dir_.empty()) {
        for (const char* node : {"/COM4", "/COM5", "/MIO1"}) {
            ::unlink((dir_ + node).c_str());
        }
        ::rmdir(dir_.c_str());
        ::unsetenv("CORVANE_DEVICE_DIR");
    }
}

double threadCpuMs() {
    struct timespec ts {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

const char* threadCpuClock() {
    return "CLOCK_THREAD_CPUTIME_ID";
}

long threadWakes() {
    struct rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

}  // namespace corvane::testing
