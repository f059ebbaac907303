// speed_probe.h - reads a tty's speeds through the arbitrary-rate interface, which classic
// termios cannot report for 14400 and 28800.
#pragma once

namespace corvane::test {

struct LineSpeeds {
    bool ok;
    unsigned input;
    unsigned output;
    bool arbitrary;  // the kernel holds the speed as a plain number (BOTHER)
};

LineSpeeds probeSpeeds(int fd);

}  // namespace corvane::test
