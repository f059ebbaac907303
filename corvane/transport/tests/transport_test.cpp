// transport_test.cpp - the transport over the fake device layer and its virtual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/transport/tests/fake_device.h"
#include "corvane/transport/transport.h"

namespace fake = corvane::fake;
using Events = std::vector<std::string>;

namespace {

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake::reset();
        ASSERT_EQ(ModulePort_open(4, 115200), 1);
        fake::clearEvents();
    }
    void TearDown() override { ModulePort_close(4); }
    std::uint8_t answer[kAnswerSize] = {};
};

TEST_F(ExchangeTest, RfAnswerInOnePieceIsAccepted) {
    fake::answerNextWrite({{0, {0xA5, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x03}}});
    EXPECT_EQ(RfModule_transceive(4, 0x02, nullptr, 0, answer), 9);
    EXPECT_EQ(fake::events(), (Events{"write A5 02 03 02 01 03"}));
}

}  // namespace
