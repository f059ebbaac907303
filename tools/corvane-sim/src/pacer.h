// pacer.h - the modules' bytes at the speed of the line. A UART sends one byte per 10 bit times
// (start bit, 8 data bits, stop bit), and the reader has a byte once its stop bit is over; a
// request takes as long to come in, so a module's answer starts only after its request's wire
// time. Times are nanoseconds of a monotonic clock.
#pragma once

#include <cstdint>
#include <deque>

#include "bytes.h"

namespace sim {

class Pacer {
public:
    // Off: every byte is due at once, as soon as it is sent.
    explicit Pacer(bool on) : on_(on) {}

    // Nanoseconds one byte takes on the line at `speed` bits per second (0: unknown, no time).
    static std::int64_t byteNs(unsigned speed);

    // `count` bytes of a request were read at `nowNs`.
    void received(std::size_t count, unsigned speed, std::int64_t nowNs);
    // Queues `bytes`: the first is due one byte time after the line is free and the request is
    // in, each further one a byte time after the one before.
    void send(const Bytes& bytes, unsigned speed, std::int64_t nowNs);
    // The queued bytes that are due by `nowNs`, taken off the queue.
    Bytes due(std::int64_t nowNs);
    // When the next queued byte is due; -1 when none waits.
    std::int64_t nextDueNs() const { return queue_.empty() ? -1 : queue_.front().dueNs; }

private:
    struct Queued {
        std::int64_t dueNs;
        std::uint8_t byte;
    };
    bool on_;
    std::deque<Queued> queue_;
    std::int64_t lineFreeNs_ = 0;   // when the last queued byte is through
    std::int64_t requestInNs_ = 0;  // when the last byte read has come in on the line
};

}  // namespace sim
