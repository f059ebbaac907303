// speed_probe.cpp - TCGETS2; must not see <termios.h>.
#include "corvane/transport/tests/speed_probe.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace corvane::test {

LineSpeeds probeSpeeds(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0)
        return {false, 0, 0, false};
    return {true, tio.c_ispeed, tio.c_ospeed, (tio.c_cflag & CBAUD) == BOTHER};
}

}  // namespace corvane::test
