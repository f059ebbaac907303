// threads_test.cpp - calls from several threads at once: each command gets its own answer.
#include <gtest/gtest.h>

#include <thread>

#include "corvane/corvane.h"
#include "corvane/testing/commands.h"

namespace corvane::testing {
namespace {

Bytes blockContent(std::uint8_t block) {
    return counting(16, static_cast<std::uint8_t>(block * 16));
}

// Two applications' threads read their own blocks over one module port. The module answers
// each read a little later and in two pieces, so that an unguarded second caller would find
// its request's answer mixed with the other's.
TEST(Threads, EachReadGetsItsOwnBlock) {
    freshDevices(true);
    fake::setPauseInWaits(true);
    fake::setResponder([](const Bytes& written) -> std::vector<fake::Piece> {
        if (written.size() != 7 || written[3] != 0x46) {
            return {};
        }
        const Bytes answer = rfAnswer(0x46, 0x00, blockContent(written[4]));
        return {{1, Bytes(answer.begin(), answer.begin() + 6)},
                {3, Bytes(answer.begin() + 6, answer.end())}};
    });
    constexpr int kReads = 200;
    auto reader = [](std::uint8_t block, int* good) {
        for (int i = 0; i < kReads; ++i) {
            std::uint8_t response[252] = {};
            if (RF_ISO14443A_read(block, response) == 0 && response[0] == 16 &&
                Bytes(response + 1, response + 17) == blockContent(block)) {
                ++*good;
            }
        }
    };
    int goodA = 0;
    int goodB = 0;
    std::thread a(reader, 4, &goodA);
    std::thread b(reader, 9, &goodB);
    a.join();
    b.join();
    EXPECT_EQ(goodA, kReads);
    EXPECT_EQ(goodB, kReads);
    EXPECT_EQ(fake::serialWrites().size(), 2u * kReads);
}

// One thread opens and closes the module while another commands it: whatever each command
// finds (an open port or none), it never sees a port half closed.
TEST(Threads, ClosingWhileAnotherThreadCommands) {
    freshDevices(true);
    fake::setPauseInWaits(true);
    fake::setResponder([](const Bytes& written) -> std::vector<fake::Piece> {
        return {{1, rfAnswer(written.size() > 3 ? written[3] : 0, 0x00, {0x12})}};
    });
    std::thread commands([] {
        for (int i = 0; i < 200; ++i) {
            std::uint8_t response[252] = {};
            const std::int32_t result = HardwareVersion_Ex(response);
            EXPECT_TRUE(result == 0 || result == -2) << result;
            if (result == 0) {
                EXPECT_EQ(Bytes(response, response + 2), (Bytes{0x01, 0x12}));
            }
        }
    });
    for (int i = 0; i < 100; ++i) {
        RF_ISO14443A_free();
        RF_ISO14443A_init();
    }
    commands.join();
    EXPECT_EQ(fake::openHandles(), 1);
}

}  // namespace
}  // namespace corvane::testing
