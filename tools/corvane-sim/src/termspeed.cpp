// Kept apart from everything that includes <termios.h>: the kernel's termbits header defines
// the same names differently.
#include "termspeed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace sim {

unsigned ttySpeed(int fd) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        return 0;
    }
    return t.c_ospeed;
}

}  // namespace sim
