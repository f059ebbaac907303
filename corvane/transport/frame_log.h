// frame_log.h - the frame log that CORVANE_LOG turns on: every driver record, every frame
// written and every answer received, in hex, with the milliseconds since the log's first line.
//
//   CORVANE_LOG=stderr      lines go to standard error
//   CORVANE_LOG=/path/file  lines are appended to the file
//   unset or empty          off: each hook costs one check
//
// The variable is read once, at the first hook that runs, so a program may set it before its
// first call into the library. The log only watches: no result and no timing depends on it.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvane::framelog {

enum class State : std::uint8_t { Unread, Off, On };
extern std::atomic<State> state;

// Reads CORVANE_LOG and opens the destination; whether the log is on.
bool start();

inline bool on() {
    const State s = state.load(std::memory_order_acquire);
    return s == State::On || (s == State::Unread && start());
}

namespace detail {
void record(const std::uint8_t* bytes, int count, bool sent);
void portOpened(std::int32_t port, std::int32_t baudRate, bool ok);
void portSpeed(std::int32_t port, std::int32_t baudRate, bool ok);
void portClosed(std::int32_t port);
void frame(std::int32_t port, const std::uint8_t* bytes, int count, std::int32_t written);
void answer(std::int32_t port, const std::uint8_t* bytes, int count, std::int32_t result);
void received(std::int32_t port, const std::uint8_t* bytes, int count);
}  // namespace detail

// --- The hooks -------------------------------------------------------------------------------

// One driver record; `sent` false when MIO1 would not open and the record went nowhere.
inline void record(const std::uint8_t* bytes, int count, bool sent) {
    if (on()) {
        detail::record(bytes, count, sent);
    }
}
inline void portOpened(std::int32_t port, std::int32_t baudRate, bool ok) {
    if (on()) {
        detail::portOpened(port, baudRate, ok);
    }
}
inline void portSpeed(std::int32_t port, std::int32_t baudRate, bool ok) {
    if (on()) {
        detail::portSpeed(port, baudRate, ok);
    }
}
inline void portClosed(std::int32_t port) {
    if (on()) {
        detail::portClosed(port);
    }
}
// A request frame and how many of its bytes the port took.
inline void frame(std::int32_t port, const std::uint8_t* bytes, int count, std::int32_t written) {
    if (on()) {
        detail::frame(port, bytes, count, written);
    }
}
// What came back for the last frame (possibly nothing) and the exchange's result.
inline void answer(std::int32_t port, const std::uint8_t* bytes, int count, std::int32_t result) {
    if (on()) {
        detail::answer(port, bytes, count, result);
    }
}
// Bytes read outside a frame exchange (a barcode engine's code).
inline void received(std::int32_t port, const std::uint8_t* bytes, int count) {
    if (on()) {
        detail::received(port, bytes, count);
    }
}

}  // namespace corvane::framelog
