// speed.cpp - termios2 (BOTHER) speeds; must not see <termios.h>.
#include "corvane/platform/posix/speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace corvane::device::detail {

bool setArbitrarySpeed(int fd, std::int32_t baudRate) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return false;
    }
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD);
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(baudRate);
    tio.c_ospeed = static_cast<speed_t>(baudRate);
    return ioctl(fd, TCSETS2, &tio) == 0;
}

LineSpeeds readSpeeds(int fd) {
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) {
        return {false, 0, 0, false};
    }
    return {true, tio.c_ispeed, tio.c_ospeed, (tio.c_cflag & CBAUD) == BOTHER};
}

}  // namespace corvane::device::detail
