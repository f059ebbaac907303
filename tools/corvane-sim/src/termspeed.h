// termspeed.h - the speed that a tty is set to, in bits per second, also for speeds that only
// the kernel's arbitrary-rate interface can set (14400, 28800). 0 when it cannot be read.
#pragma once

namespace sim {

unsigned ttySpeed(int fd);

}  // namespace sim
