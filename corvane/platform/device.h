// device.h - the seam between the transport and the operating system's devices. The library
// links one backend (platform/posix/device.cpp, platform/win32/device.cpp); tests link a fake
// with a virtual clock instead (testing/fake_device.cpp).
#pragma once

#include <cstdint>

namespace corvane::device {

// An open device, named by the backend's own number for it.
enum class Handle : std::intptr_t {};
inline constexpr Handle kInvalidHandle = Handle{-1};

// The multi-I/O driver (with CORVANE_DEVICE_DIR set: the node MIO1 in that folder).
Handle openMio();
// One driver record: code, input length (0 or 1), the input byte if any.
void control(Handle mio, std::uint8_t code, const std::uint8_t* input, int inputLength);

// The serial port COM<port>, for exclusive use.
Handle openSerial(std::int32_t port);
// Raw 8N1 at an accepted speed, DTR/RTS on, reads that never wait, bounded writes, purge.
bool configureSerial(Handle serial, std::int32_t baudRate);
// Never waits. Bytes delivered, 0 when none had arrived, negative on failure.
std::int32_t read(Handle serial, std::uint8_t* buffer, std::int32_t count);
// Waits at most 1000 ms + 10 ms per byte. Bytes written (possibly fewer), negative on failure.
std::int32_t write(Handle serial, const std::uint8_t* buffer, std::int32_t count);

// Waits at most `microseconds` for bytes to read on `serial`: true as soon as there are some,
// false when the time ran out; 0 (or less) looks once without waiting. A line that reports a
// hang-up takes the whole time, so that a caller's polling never spins.
bool waitReadable(Handle serial, std::int64_t microseconds);
// Drops the bytes that have arrived and not been read.
void purgeInput(Handle serial);

void close(Handle handle);

}  // namespace corvane::device
