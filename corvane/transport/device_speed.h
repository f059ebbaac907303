// device_speed.h - speeds the classic termios constants cannot express. Kept apart because the
// kernel's termios2 header clashes with <termios.h>.
#pragma once

#include <cstdint>

namespace corvane::device::detail {

// Sets both directions of an open tty to `baudRate` through the arbitrary-rate interface.
bool setArbitrarySpeed(int fd, std::int32_t baudRate);

}  // namespace corvane::device::detail
