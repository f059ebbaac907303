// The modules' bytes at the line's speed: 10 bit times each, after the request has come in.
#include <gtest/gtest.h>

#include "pacer.h"

namespace sim {
namespace {

TEST(Pacer, ByteTimes) {
    EXPECT_EQ(Pacer::byteNs(115200), 86'805);
    EXPECT_EQ(Pacer::byteNs(9600), 1'041'666);
    EXPECT_EQ(Pacer::byteNs(14400), 694'444);
    EXPECT_EQ(Pacer::byteNs(0), 0);
}

TEST(Pacer, AnAnswerStartsAfterItsRequestAndComesByteByByte) {
    Pacer pacer(true);
    const std::int64_t t0 = 1'000'000'000;
    const std::int64_t b = Pacer::byteNs(115200);
    pacer.received(7, 115200, t0);  // the request, read at once from the pseudo-terminal
    pacer.send({0xA5, 0x02, 0x06}, 115200, t0);
    EXPECT_EQ(pacer.nextDueNs(), t0 + 8 * b) << "7 request bytes in, then the first byte out";
    EXPECT_EQ(pacer.due(t0 + 8 * b - 1), Bytes{});
    EXPECT_EQ(pacer.due(t0 + 8 * b), Bytes{0xA5});
    EXPECT_EQ(pacer.due(t0 + 10 * b), (Bytes{0x02, 0x06}));
    EXPECT_EQ(pacer.nextDueNs(), -1);
}

TEST(Pacer, PiecesSentTogetherFollowEachOtherOnTheLine) {
    Pacer pacer(true);
    const std::int64_t b = Pacer::byteNs(9600);
    pacer.send({1, 2}, 9600, 0);
    pacer.send({3}, 9600, b / 2);  // sent while the first piece is still on the line
    EXPECT_EQ(pacer.due(2 * b), (Bytes{1, 2}));
    EXPECT_EQ(pacer.nextDueNs(), 3 * b);
    // Later bytes on an idle line start from the time they are sent.
    pacer.due(3 * b);
    pacer.send({4}, 9600, 10 * b);
    EXPECT_EQ(pacer.nextDueNs(), 11 * b);
}

TEST(Pacer, OffSendsEverythingAtOnce) {
    Pacer pacer(false);
    pacer.received(7, 115200, 5);
    pacer.send({1, 2, 3}, 115200, 5);
    EXPECT_EQ(pacer.due(5), (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace sim
