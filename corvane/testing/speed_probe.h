// speed_probe.h - what the kernel holds as a tty's speeds, read through the platform layer's
// termios2 wrapper, for tests that check what configureSerial set.
#pragma once

#include "corvane/platform/posix/speed.h"

namespace corvane::test {

using LineSpeeds = device::detail::LineSpeeds;

inline LineSpeeds probeSpeeds(int fd) {
    return device::detail::readSpeeds(fd);
}

}  // namespace corvane::test
