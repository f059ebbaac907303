// transceive_fuzz.cpp - arbitrary answers, cut into arbitrary pieces, for both exchanges.
//
// Input: [control] [seed] answer bytes...
//   control bit 0    EM exchange instead of RF
//   control bits 1-2 how the answer is cut: whole / random pieces / byte by byte / random
//                    pieces with long gaps
//   control bits 3-5 the request's data length, from a table that crosses the frame limits
//   seed             drives the piece sizes and gaps, and is the command code
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "corvane/testing/fake_device.h"
#include "corvane/transport/transport.h"

namespace fake = corvane::fake;

namespace {

std::vector<fake::Piece> cut(const std::uint8_t* bytes, std::size_t size, unsigned style,
                             std::uint32_t rng) {
    std::vector<fake::Piece> pieces;
    std::int64_t at = 0;
    std::size_t pos = 0;
    while (pos < size) {
        rng ^= rng << 13;
        rng ^= rng >> 17;
        rng ^= rng << 5;
        std::size_t len = size - pos;
        std::int64_t gap = 0;
        switch (style) {
            case 1:
                len = 1 + rng % 64;
                gap = (rng >> 8) % 12;
                break;
            case 2:
                len = 1;
                gap = 3;
                break;
            case 3:
                len = 1 + rng % 300;
                gap = (rng >> 8) % 40;
                break;
            default:
                break;
        }
        if (len > size - pos) {
            len = size - pos;
        }
        pieces.push_back({at, fake::Bytes(bytes + pos, bytes + pos + len)});
        pos += len;
        at += gap;
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const unsigned control = data[0];
    const std::uint8_t seed = data[1];
    data += 2;
    size -= 2;

    const bool em = (control & 1u) != 0;
    static constexpr std::int32_t kLengths[] = {0, 1, 5, 249, 250, 251, -1, 255};
    const std::int32_t length = kLengths[(control >> 3) & 7u];
    const int limit = em ? kEmMaxData : kRfMaxData;
    const bool refused = length < 0 || length > limit;

    ModulePort_close(4);
    fake::reset();
    if (ModulePort_open(4, 115200) != 1) {
        __builtin_trap();
    }
    fake::answerNextWrite(cut(data, size, (control >> 1) & 3u, 0x9E3779B9u ^ seed ^ size));

    // Exactly the sizes the exchange may use, on the heap, so any overrun is caught.
    auto request = std::make_unique<std::uint8_t[]>(256);
    auto answer = std::make_unique<std::uint8_t[]>(kAnswerSize);
    const std::int32_t result =
        em ? EmReader_transceive(4, seed, request.get(), length, answer.get())
           : RfModule_transceive(4, seed, request.get(), length, answer.get());

    const std::size_t writes = fake::serialWrites().size();
    if (refused && (result != 0 || writes != 0)) {
        __builtin_trap();
    }
    if (!refused && writes != 1) {
        __builtin_trap();
    }
    const bool known = em ? (result == 0 || result == -1) : (result >= -2 && result <= 0);
    if (!known && (result < 2 || result > kAnswerSize)) {
        __builtin_trap();
    }
    if (result > 0 && static_cast<std::size_t>(result) > size) {
        __builtin_trap();
    }
    return 0;
}
