// ISO/IEC 15693 tag model, as it hears requests on the air.
#include <gtest/gtest.h>

#include "tag15693.h"

namespace sim {
namespace {

// Feeds raw request frames (flags, command, parameters) to a simulated ISO/IEC 15693 tag and
// compares its answer, where an empty optional means that the tag stays silent. Most frames come
// from addressed(), which puts in the UID, and the tags come from makeTag() with a known content.
// Table rows get a new tag each, while the state and lock tests send a sequence to one tag, since
// quiet, selected and locked states last from one request to the next.
const std::array<std::uint8_t, 8> kUid = {0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0};
const std::array<std::uint8_t, 8> kOtherUid = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xE0};

Bytes addressed(std::uint8_t command, const Bytes& params = {},
                const std::array<std::uint8_t, 8>& uid = kUid, std::uint8_t extraFlags = 0) {
    // 22 combines the address flag (20) with the high data rate (02). Extra flags are ORed in, so
    // 40 for the option flag gives 62. The UID goes out least significant byte first, as it is
    // stored.
    Bytes r{static_cast<std::uint8_t>(0x22 | extraFlags), command};
    append(r, uid);
    append(r, params);
    return r;
}

Tag15693 makeTag() {
    Tag15693 tag(kUid, 0x07, 0x00);
    for (int n = 0; n < Tag15693::kBlocks; ++n) {
        // The first byte of each block is its own number, so a read shows which block really
        // answered.
        tag.setBlock(n, Tag15693::Block{static_cast<std::uint8_t>(n), 0, 0, 0});
    }
    // Block 1 is the one locked block; the refusal cases and the security status 0, 1, 0 of blocks
    // 0 to 2 build on it.
    tag.lockBlock(1);
    return tag;
}

TEST(Tag15693, InventoryMatchesAfiAndMask) {
    // With flags 26 the mask length follows the command; 36 adds the AFI flag, so an AFI byte
    // comes before it. Mask length 4 with value 8 fits the low nibble of the first UID byte, 78. A
    // mask length without its mask byte gets silence, not an error.
    struct Case {
        const char* what;
        Bytes request;
        bool answers;
    } cases[] = {
        {"no AFI", {0x26, 0x01, 0x00}, true},
        {"AFI 0 matches all", {0x36, 0x01, 0x00, 0x00}, true},
        {"subfamily 7 of any family", {0x36, 0x01, 0x07, 0x00}, true},
        {"family 0x10", {0x36, 0x01, 0x10, 0x00}, false},
        {"other AFI", {0x36, 0x01, 0x08, 0x00}, false},
        {"mask of the low nibble 8", {0x26, 0x01, 0x04, 0x08}, true},
        {"mask of the low nibble 9", {0x26, 0x01, 0x04, 0x09}, false},
        {"mask length without mask", {0x26, 0x01, 0x08}, false},
        {"not an inventory", {0x26, 0x20, 0x00}, false},
    };
    for (const auto& c : cases) {
        Tag15693 tag = makeTag();
        auto r = tag.handle(c.request);
        EXPECT_EQ(r.has_value(), c.answers) << c.what;
        if (r && c.answers) {
            Bytes want{0x00, 0x00};
            append(want, kUid);
            EXPECT_EQ(*r, want) << c.what;
        }
    }
    // The requested AFI comes first, the tag's second. A zero low nibble accepts any subfamily, so
    // 70 matches 77 but not 67; a zero high nibble accepts any family, so 05 matches 35.
    EXPECT_TRUE(Tag15693::afiMatches(0x70, 0x07 | 0x70));
    EXPECT_FALSE(Tag15693::afiMatches(0x70, 0x67));
    EXPECT_TRUE(Tag15693::afiMatches(0x05, 0x35));
}

TEST(Tag15693, StatesQuietSelectReset) {
    Tag15693 tag = makeTag();
    EXPECT_FALSE(tag.handle(addressed(0x02))) << "stay quiet is never answered";
    EXPECT_EQ(tag.state(), Tag15693::State::Quiet);
    EXPECT_FALSE(tag.handle(Bytes{0x26, 0x01, 0x00})) << "a quiet tag skips inventories";
    EXPECT_FALSE(tag.handle(Bytes{0x02, 0x20, 0x02})) << "and unaddressed requests";
    // An addressed request still reaches a quiet tag, and answering it does not change its state.
    EXPECT_EQ(tag.handle(addressed(0x20, {0x02})), (Bytes{0x00, 0x02, 0, 0, 0}));

    EXPECT_EQ(tag.handle(addressed(0x25)), Bytes{0x00});
    EXPECT_EQ(tag.state(), Tag15693::State::Selected);
    // Flags 12 are the select flag (10) and the high data rate (02), so no UID is sent.
    EXPECT_EQ(tag.handle(Bytes{0x12, 0x20, 0x03}), (Bytes{0x00, 0x03, 0, 0, 0}))
        << "select flag: the selected tag answers";
    // The tag does not answer a select meant for another UID, but it must act on it by giving up
    // its own selection, so that at most one tag stays selected.
    EXPECT_FALSE(tag.handle(addressed(0x25, {}, kOtherUid))) << "another tag's select";
    EXPECT_EQ(tag.state(), Tag15693::State::Ready);
    EXPECT_FALSE(tag.handle(Bytes{0x12, 0x20, 0x03}));

    // Makes the tag quiet once more, so that the reset to ready has a state to undo.
    tag.handle(addressed(0x02));
    EXPECT_EQ(tag.handle(addressed(0x26)), Bytes{0x00});
    EXPECT_EQ(tag.state(), Tag15693::State::Ready);
    EXPECT_TRUE(tag.handle(Bytes{0x26, 0x01, 0x00}));
    EXPECT_FALSE(tag.handle(addressed(0x20, {0x00}, kOtherUid))) << "addressed to another tag";
}

TEST(Tag15693, BlockCommandsRefuseLockedAndMissingBlocks) {
    // On the air the multiple-block commands carry the count minus one: {26, 1} reads blocks 26
    // and 27, and {27, 1} would need block 28, one past the end. Error 10 means no such block, 11
    // already locked, 12 locked against writing and 02 a malformed request.
    struct Case {
        const char* what;
        Bytes request;
        Bytes response;
    } cases[] = {
        {"read block 0", addressed(0x20, {0}), {0, 0, 0, 0, 0}},
        {"read block 27", addressed(0x20, {27}), {0, 27, 0, 0, 0}},
        {"read block 28", addressed(0x20, {28}), {0x01, 0x10}},
        {"read with security", addressed(0x20, {1}, kUid, 0x40), {0, 0x01, 1, 0, 0, 0}},
        {"write free block", addressed(0x21, {2, 9, 9, 9, 9}), {0x00}},
        {"write locked block", addressed(0x21, {1, 9, 9, 9, 9}), {0x01, 0x12}},
        {"write block 28", addressed(0x21, {28, 9, 9, 9, 9}), {0x01, 0x10}},
        {"write 3 bytes", addressed(0x21, {2, 9, 9, 9}), {0x01, 0x02}},
        {"lock free block", addressed(0x22, {3}), {0x00}},
        {"lock locked block", addressed(0x22, {1}), {0x01, 0x11}},
        {"read 2 from 26", addressed(0x23, {26, 1}), {0, 26, 0, 0, 0, 27, 0, 0, 0}},
        {"read 2 from 27", addressed(0x23, {27, 1}), {0x01, 0x10}},
        {"write 2 over the lock", addressed(0x24, {0, 1, 1, 1, 1, 1, 2, 2, 2, 2}), {0x01, 0x12}},
        {"write 2 short", addressed(0x24, {4, 1, 1, 1, 1, 1}), {0x01, 0x02}},
        {"security 0..2", addressed(0x2C, {0, 2}), {0, 0, 1, 0}},
        {"security past the end", addressed(0x2C, {20, 10}), {0x01, 0x10}},
        {"custom command", addressed(0xA0, {0x04}), {0x01, 0x01}},
    };
    for (const auto& c : cases) {
        Tag15693 tag = makeTag();
        auto r = tag.handle(c.request);
        // Must be an assertion that stops the test, because the next line dereferences the
        // optional.
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(*r, c.response) << c.what << ": " << toHex(*r);
    }
    Tag15693 tag = makeTag();
    ASSERT_EQ(tag.handle(addressed(0x24, {4, 1, 1, 1, 1, 1, 2, 2, 2, 2})), Bytes{0x00});
    EXPECT_EQ(tag.block(5), (Tag15693::Block{2, 2, 2, 2}));
    // Block 0 is free and block 1 is locked. The whole range has to be checked before the first
    // write, or block 0 would already hold 7s when the refusal comes.
    ASSERT_EQ(tag.handle(addressed(0x24, {0, 1, 7, 7, 7, 7, 7, 7, 7, 7})), (Bytes{0x01, 0x12}));
    EXPECT_EQ(tag.block(0)[0], 0) << "a refused multiple write writes nothing";
    ASSERT_EQ(tag.handle(addressed(0x22, {4})), Bytes{0x00});
    EXPECT_EQ(tag.handle(addressed(0x21, {4, 9, 9, 9, 9})), (Bytes{0x01, 0x12}));
}

TEST(Tag15693, AfiDsfidAndSystemInformation) {
    Tag15693 tag = makeTag();
    EXPECT_EQ(tag.handle(addressed(0x27, {0x42})), Bytes{0x00});
    EXPECT_EQ(tag.handle(addressed(0x28)), Bytes{0x00});
    // Locking twice gives 11, while writing a locked AFI gives 12. The AFI then still reads 42,
    // the value from before the lock.
    EXPECT_EQ(tag.handle(addressed(0x28)), (Bytes{0x01, 0x11}));
    EXPECT_EQ(tag.handle(addressed(0x27, {0x43})), (Bytes{0x01, 0x12}));
    EXPECT_EQ(tag.afi(), 0x42);
    EXPECT_EQ(tag.handle(addressed(0x29, {0x99})), Bytes{0x00});
    EXPECT_EQ(tag.handle(addressed(0x2A)), Bytes{0x00});
    EXPECT_EQ(tag.handle(addressed(0x29, {0x98})), (Bytes{0x01, 0x12}));

    Bytes want{0x00, 0x0F};
    append(want, kUid);
    // The 0F before the UID says that all four optional fields follow. After DSFID and AFI, 27 and
    // 3 are the block count and the block size, each minus one, for 28 blocks of 4 bytes.
    append(want, Bytes{0x99, 0x42, 27, 3, 0x01});
    // The DSFID 99 shows that the refused write of 98 left no trace.
    EXPECT_EQ(tag.handle(addressed(0x2B)), want);
    EXPECT_EQ(tag.handle(addressed(0x20, {0}, kUid, 0x10)), (Bytes{0x01, 0x02}))
        << "select and address flag together";
}

}  // namespace
}  // namespace sim
