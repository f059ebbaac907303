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

// A command that two threads run at once, each with its own argument and its own answer.
struct ConcurrentCase {
    const char* name;
    std::uint8_t code;
    // What the module answers to the payload of this command.
    Bytes (*reply)(const Bytes& payload);
    // Runs the command for `which` (0 or 1); whether it got the reply meant for it.
    bool (*call)(int which);
};

// The APDUs of the two threads differ in their P2; the card echoes them behind 90 00.
Bytes apduOf(int which) {
    return {0x00, 0x84, 0x00, static_cast<std::uint8_t>(which), 0x08};
}

CORVANE_PRINTS_NAME(ConcurrentCase)

const ConcurrentCase kConcurrentCases[] = {
    {"BlockRead", 0x46, [](const Bytes& payload) { return blockContent(payload.at(0)); },
     [](int which) {
         const auto block = static_cast<std::uint8_t>(which == 0 ? 4 : 9);
         std::uint8_t response[252] = {};
         return RF_ISO14443A_read(block, response) == 0 && response[0] == 16 &&
                Bytes(response + 1, response + 17) == blockContent(block);
     }},
    {"CpuCommand", 0x67,
     [](const Bytes& payload) {
         return concat({{0x90, 0x00}, payload});
     },
     [](int which) {
         const Bytes apdu = apduOf(which);
         const Bytes expected = concat({{0x90, 0x00}, apdu});
         std::uint8_t response[252] = {};
         return RF_ISO14443A_cpu_command(apdu.data(), static_cast<std::int32_t>(apdu.size()),
                                         response) == 0 &&
                Bytes(response + 1, response + 1 + response[0]) == expected;
     }},
};

class Concurrent : public ::testing::TestWithParam<ConcurrentCase> {};

// Two applications' threads run the same command over one module port. The module answers
// each request a little later and in two pieces, so that an unguarded second caller would find
// its request's answer mixed with the other's.
TEST_P(Concurrent, EachCallGetsItsOwnAnswer) {
    const ConcurrentCase* const current = &GetParam();
    freshDevices(true);
    fake::setPauseInWaits(true);
    fake::setResponder([current](const Bytes& written) -> std::vector<fake::Piece> {
        // A5 02 LEN CODE payload CHECK 03
        if (written.size() < 6 || written[3] != current->code) {
            return {};
        }
        const Bytes payload(written.begin() + 4, written.end() - 2);
        const Bytes answer = rfAnswer(current->code, 0x00, current->reply(payload));
        return {{1, Bytes(answer.begin(), answer.begin() + 6)},
                {3, Bytes(answer.begin() + 6, answer.end())}};
    });
    constexpr int kCalls = 200;
    auto caller = [current](int which, int* good) {
        for (int i = 0; i < kCalls; ++i) {
            if (current->call(which)) {
                ++*good;
            }
        }
    };
    int goodA = 0;
    int goodB = 0;
    std::thread a(caller, 0, &goodA);
    std::thread b(caller, 1, &goodB);
    a.join();
    b.join();
    EXPECT_EQ(goodA, kCalls);
    EXPECT_EQ(goodB, kCalls);
    EXPECT_EQ(fake::serialWrites().size(), 2u * kCalls);
}

INSTANTIATE_TEST_SUITE_P(Threads, Concurrent, ::testing::ValuesIn(kConcurrentCases), CaseName{});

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
