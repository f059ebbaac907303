// speed.h - tty speeds through the kernel's arbitrary-rate interface (termios2), the only way
// to set or read 14400 and 28800. Kept apart because the kernel's termios2 header clashes with
// <termios.h>.
#pragma once

#include <cstdint>

namespace corvane::device::detail {

// Sets both directions of an open tty to `baudRate`.
bool setArbitrarySpeed(int fd, std::int32_t baudRate);

struct LineSpeeds {
    bool ok;
    unsigned input;
    unsigned output;
    bool arbitrary;  // the kernel holds the speed as a plain number (BOTHER)
};

// Both directions' speeds of an open tty, in bits per second.
LineSpeeds readSpeeds(int fd);

}  // namespace corvane::device::detail
