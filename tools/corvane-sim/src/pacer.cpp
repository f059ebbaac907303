/*
 * Stamps outgoing bytes with the time they would finish crossing a serial line and releases them
 * when polled.
 */
#include "pacer.h"

#include <algorithm>

namespace sim {

// At 9600 bits per second this is 10,000,000,000 / 9600 = 1,041,666 ns, rounded down.
std::int64_t Pacer::byteNs(unsigned speed) {
    return speed == 0 ? 0 : 10'000'000'000LL / speed;
}

void Pacer::received(std::size_t count, unsigned speed, std::int64_t nowNs) {
    if (!on_) {
        return;
    }
    // Starting from the later time makes requests read in quick succession queue up behind one
    // another.
    requestInNs_ = std::max(requestInNs_, nowNs) + static_cast<std::int64_t>(count) * byteNs(speed);
}

void Pacer::send(const Bytes& bytes, unsigned speed, std::int64_t nowNs) {
    if (!on_) {
        for (std::uint8_t b : bytes) {
            queue_.push_back({nowNs, b});
        }
        return;
    }
    const std::int64_t step = byteNs(speed);
    std::int64_t at = std::max({nowNs, lineFreeNs_, requestInNs_});
    for (std::uint8_t b : bytes) {
        at += step;
        queue_.push_back({at, b});
    }
    lineFreeNs_ = at;
}

Bytes Pacer::due(std::int64_t nowNs) {
    Bytes out;
    while (!queue_.empty() && queue_.front().dueNs <= nowNs) {
        out.push_back(queue_.front().byte);
        queue_.pop_front();
    }
    return out;
}

}  // namespace sim
