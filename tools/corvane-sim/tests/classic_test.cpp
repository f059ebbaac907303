// MIFARE Classic 1K model: keys, access bits, value blocks.
#include <gtest/gtest.h>

#include <climits>

#include "typea.h"

namespace sim {
namespace {

using Block = MifareClassic::Block;

// Runs a simulated MIFARE Classic 1K card through authentication, block reads and writes, trailer
// rules and value arithmetic, and checks the status and the stored bytes. The fixture builds one
// card image, in which sector 1 has its own keys and access bits, and the tests mostly go through
// card_, whose open session carries over from call to call. Authentication therefore comes before
// the block operations, and a later one replaces it. The last two tests check the value layout and
// the access bit decoder through static functions.
const Bytes kKeyA1 = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const Bytes kKeyB1 = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
const Bytes kTransport = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Sector 0 in the transport configuration; sector 1 with its own keys, data blocks 110
// (A reads and debits, B also writes and charges) and trailer 011.
class Classic : public ::testing::Test {
protected:
    Classic() : card_(Bytes{1, 2, 3, 4}, Bytes{4, 0}, 0x08, blocks()) {}

    // Static, because the constructor calls it while card_ is still being built and the access bit
    // test calls it again for fresh cards. Trailers sit at block 4s + 3, so sector 15 ends at
    // block 63.
    static std::array<Block, 64> blocks() {
        std::array<Block, 64> b{};
        for (int s = 0; s < 16; ++s) {
            b[static_cast<std::size_t>(s) * 4 + 3] = MifareClassic::defaultTrailer();
        }
        // The UID bytes come first; the fifth byte is their XOR, 1 ^ 2 ^ 3 ^ 4 = 4. The SAK 08 and
        // the ATQA 04 00 that follow repeat the constructor's arguments.
        b[0] = Block{1, 2, 3, 4, 4, 0x08, 4, 0};
        b[4] = Block{0x11, 0x22, 0x33};
        b[5] = MifareClassic::valueBlock(1000, 5);
        Block t{};
        std::copy(kKeyA1.begin(), kKeyA1.end(), t.begin());
        // C1 is the high nibble of byte 7 (7), C2 the low nibble of byte 8 (F) and C3 its high
        // nibble (8); the other three nibbles hold their inverses. Bit 0 of each gives data block
        // 0 the code 110, and bit 3 gives the trailer 011.
        t[6] = 0x08, t[7] = 0x77, t[8] = 0x8F, t[9] = 0x69;
        std::copy(kKeyB1.begin(), kKeyB1.end(), t.begin() + 10);
        b[7] = t;
        return b;
    }
    // ASSERT_EQ leaves the function it stands in, so it compiles only in a function that returns
    // void.
    void authA1() { ASSERT_EQ(card_.authenticate(0x60, 4, kKeyA1).status, kOk); }
    void authB1() { ASSERT_EQ(card_.authenticate(0x61, 4, kKeyB1).status, kOk); }

    MifareClassic card_;
};

TEST_F(Classic, AuthenticationChecksKeyAndKeyUse) {
    // Block numbers 4, 6 and 7 all stand for sector 1, as any block of a sector, trailer included,
    // may name it. A wrong key gives kAuthFailed, while a malformed request gives kBadParameter.
    struct Case {
        const char* what;
        std::uint8_t command;
        int block;
        Bytes key;
        std::uint8_t status;
    } cases[] = {
        {"key A of sector 1", 0x60, 6, kKeyA1, kOk},
        {"key B of sector 1", 0x61, 7, kKeyB1, kOk},
        {"key A given as key B", 0x61, 4, kKeyA1, kAuthFailed},
        {"transport key on sector 1", 0x60, 4, kTransport, kAuthFailed},
        {"transport key A of sector 0", 0x60, 1, kTransport, kOk},
        // The transport trailer lets key A read key B, so key B may not authenticate.
        {"readable key B of sector 0", 0x61, 1, kTransport, kAuthFailed},
        {"no such key command", 0x62, 4, kKeyA1, kBadParameter},
        {"block 64", 0x60, 64, kKeyA1, kBadParameter},
        {"5-byte key", 0x60, 4, Bytes(5, 0xA0), kBadParameter},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(card_.authenticate(c.command, c.block, c.key).status, c.status) << c.what;
    }
}

TEST_F(Classic, BlocksNeedTheirSectorAuthenticated) {
    EXPECT_EQ(card_.read(4).status, kNotAuthenticated);
    EXPECT_EQ(card_.write(4, Bytes(16, 0)).status, kNotAuthenticated);
    ASSERT_EQ(card_.authenticate(0x60, 0, kTransport).status, kOk);
    EXPECT_EQ(card_.read(4).status, kNotAuthenticated) << "sector 0 opens no block of sector 1";
    EXPECT_EQ(card_.read(1).status, kOk);
    // A failed authentication ends the one before it.
    EXPECT_EQ(card_.authenticate(0x60, 4, kTransport).status, kAuthFailed);
    EXPECT_EQ(card_.read(1).status, kNotAuthenticated);
}

TEST_F(Classic, AccessBitsDecideEachOperationPerKey) {
    struct Case {
        const char* what;
        bool keyB;
        std::uint8_t status;
        // A plain function pointer is enough because the lambdas capture nothing; the card comes
        // in as the argument, since the loop makes a new one for each row.
        Reply (*op)(MifareClassic&);
    } cases[] = {
        {"read with A", false, kOk, [](MifareClassic& c) { return c.read(4); }},
        {"read with B", true, kOk, [](MifareClassic& c) { return c.read(4); }},
        {"write with A", false, kDenied, [](MifareClassic& c) { return c.write(4, Bytes(16, 1)); }},
        {"write with B", true, kOk, [](MifareClassic& c) { return c.write(4, Bytes(16, 1)); }},
        {"increment with A", false, kDenied, [](MifareClassic& c) { return c.increment(5, 5, 1); }},
        {"increment with B", true, kOk, [](MifareClassic& c) { return c.increment(5, 5, 1); }},
        {"decrement with A", false, kOk, [](MifareClassic& c) { return c.decrement(5, 5, 1); }},
        {"init value with A", false, kDenied, [](MifareClassic& c) { return c.initValue(6, 1); }},
        {"init value with B", true, kOk, [](MifareClassic& c) { return c.initValue(6, 1); }},
    };
    for (const auto& c : cases) {
        // A shared card would let one row disturb the next: a permitted write to block 4 or an
        // increment of block 5 changes what is stored.
        MifareClassic card(Bytes{1, 2, 3, 4}, Bytes{4, 0}, 0x08, blocks());
        ASSERT_EQ(card.authenticate(c.keyB ? 0x61 : 0x60, 4, c.keyB ? kKeyB1 : kKeyA1).status, kOk);
        EXPECT_EQ(c.op(card).status, c.status) << c.what;
    }
}

TEST_F(Classic, WritesLandAndReadOnlyBlocksStay) {
    authB1();
    Bytes data(16);
    for (int i = 0; i < 16; ++i) {
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(0xC0 + i);
    }
    ASSERT_EQ(card_.write(6, data).status, kOk);
    EXPECT_EQ(card_.read(6).data, data);
    // A block write takes exactly 16 bytes; 15 are refused even though key B may write here.
    EXPECT_EQ(card_.write(6, Bytes(15, 0)).status, kBadParameter);

    ASSERT_EQ(card_.authenticate(0x60, 0, kTransport).status, kOk);
    // The transport access bits, 000 for data blocks, would let key A write, so this refusal comes
    // from the block number and not from the bits.
    EXPECT_EQ(card_.write(0, Bytes(16, 0)).status, kDenied) << "manufacturer block";
    EXPECT_EQ(card_.block(0)[0], 1);
}

TEST_F(Classic, TrailerReadHidesKeysTheBitsDoNotShow) {
    authA1();
    Reply r = card_.read(7);
    ASSERT_EQ(r.status, kOk);
    // Key A never shows, and code 011 hides key B as well, so both read as zeros; only access
    // bytes 6 to 9 come through.
    EXPECT_EQ(r.data, (Bytes{0, 0, 0, 0, 0, 0, 0x08, 0x77, 0x8F, 0x69, 0, 0, 0, 0, 0, 0}));

    ASSERT_EQ(card_.authenticate(0x60, 3, kTransport).status, kOk);
    r = card_.read(3);
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.data,
              (Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0x07, 0x80, 0x69, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))
        << "the transport configuration shows key B to key A";
}

TEST_F(Classic, TrailerWritesOnlyPermittedPartsAndRefusesBrokenAccessBits) {
    authB1();  // trailer 011: B writes key A, the access bits and key B
    Block t = card_.block(7);
    Bytes broken(t.begin(), t.end());
    // The low nibble of byte 6 must be the inverse of byte 7's high nibble: 7 needs 8, but FF
    // supplies F. The write is refused whole, although key B has the right to it.
    broken[6] = 0xFF;  // no longer the inverse of byte 7's nibble
    EXPECT_EQ(card_.write(7, broken).status, kDenied);
    EXPECT_EQ(card_.block(7), t);

    Bytes newKeys(t.begin(), t.end());
    // Only the first six bytes, key A, change. The access bytes and key B go back as they were,
    // because a trailer write carries all 16 bytes.
    std::fill(newKeys.begin(), newKeys.begin() + 6, 0x11);
    ASSERT_EQ(card_.write(7, newKeys).status, kOk);
    // Besides proving the new key, this moves the session from key B to key A, which the refusal
    // below depends on.
    EXPECT_EQ(card_.authenticate(0x60, 4, Bytes(6, 0x11)).status, kOk);

    // Key A may write nothing of a 011 trailer.
    EXPECT_EQ(card_.write(7, newKeys).status, kDenied);
}

TEST_F(Classic, ValueOperations) {
    authB1();
    auto value = [&](int block) { return card_.readValue(block); };
    EXPECT_EQ(value(5).data, (Bytes{0x00, 0x00, 0x03, 0xE8})) << "1000, most significant first";

    ASSERT_EQ(card_.decrement(5, 5, 300).status, kOk);
    EXPECT_EQ(value(5).data, (Bytes{0x00, 0x00, 0x02, 0xBC}));
    // The arguments are source, destination and amount: 700 + 50 = 750, or 02 EE, lands in block
    // 6.
    ASSERT_EQ(card_.increment(5, 6, 50).status, kOk) << "result transferred to block 6";
    EXPECT_EQ(value(6).data, (Bytes{0x00, 0x00, 0x02, 0xEE}));
    EXPECT_EQ(value(5).data, (Bytes{0x00, 0x00, 0x02, 0xBC})) << "the source stays";
    EXPECT_EQ(card_.block(6)[12], 5) << "the address byte travels with the value";

    ASSERT_EQ(card_.initValue(4, -2).status, kOk);
    EXPECT_EQ(value(4).data, (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
    // Restore loads the transfer buffer from block 5 and transfer empties it into block 4, so a
    // second transfer has nothing to store.
    ASSERT_EQ(card_.restore(5).status, kOk);
    ASSERT_EQ(card_.transfer(4).status, kOk);
    EXPECT_EQ(value(4).data, value(5).data);
    EXPECT_EQ(card_.transfer(4).status, kNoTransfer) << "the transfer buffer is used once";

    ASSERT_EQ(card_.initValue(6, INT32_MAX).status, kOk);
    // INT32_MAX + 1 does not fit a signed 32-bit value; the operation fails before anything is
    // stored, so the block keeps 7F FF FF FF.
    EXPECT_EQ(card_.increment(6, 6, 1).status, kOverflow);
    EXPECT_EQ(value(6).data, (Bytes{0x7F, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(card_.decrement(5, 8, 1).status, kNotAuthenticated) << "destination in sector 2";
    EXPECT_EQ(card_.readValue(7).status, kNotValue) << "trailer";
}

TEST(ClassicValueLayout, EveryCopyIsChecked) {
    const Block good = MifareClassic::valueBlock(0x12345678, 9);
    EXPECT_EQ(good, (Block{0x78, 0x56, 0x34, 0x12, 0x87, 0xA9, 0xCB, 0xED, 0x78, 0x56, 0x34, 0x12,
                           0x09, 0xF6, 0x09, 0xF6}));
    auto decoded = MifareClassic::decodeValue(good);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->first, 0x12345678);
    EXPECT_EQ(decoded->second, 9);
    // The value is stored plain, inverted and plain again, the address byte plain and inverted
    // twice. One flipped bit in any of the 16 bytes thus breaks a match; for example 78 at byte 0
    // becomes 79 and no longer pairs with 87 at byte 4.
    for (std::size_t i = 0; i < good.size(); ++i) {
        Block bad = good;
        bad[i] ^= 0x01;
        EXPECT_FALSE(MifareClassic::decodeValue(bad)) << "byte " << i << " changed";
    }

    std::array<Block, 64> blocks{};
    for (int s = 0; s < 16; ++s) {
        blocks[static_cast<std::size_t>(s) * 4 + 3] = MifareClassic::defaultTrailer();
    }
    blocks[9] = good;
    blocks[9][13] ^= 0x01;  // the inverted address no longer matches
    MifareClassic card(Bytes{1, 2, 3, 4}, Bytes{4, 0}, 8, blocks);
    // Block 9 lies in sector 2, which has the default trailer. With the session open, the
    // kNotValue results below can only come from the block's content.
    ASSERT_EQ(card.authenticate(0x60, 9, kTransport).status, kOk);
    EXPECT_EQ(card.readValue(9).status, kNotValue);
    EXPECT_EQ(card.increment(9, 9, 1).status, kNotValue);
    EXPECT_EQ(card.restore(9).status, kNotValue);
}

TEST(ClassicAccessBits, DecodeAndRejectMismatchedCopies) {
    // Each entry of bits is C1 C2 C3 read as a binary number, for data blocks 0 to 2 and then the
    // trailer: 110 is 6 and 011 is 3.
    struct Case {
        std::uint8_t b6, b7, b8;
        bool valid;
        std::array<std::uint8_t, 4> bits;
    } cases[] = {
        {0xFF, 0x07, 0x80, true, {0, 0, 0, 1}}, {0x08, 0x77, 0x8F, true, {6, 6, 6, 3}},
        {0x00, 0xF0, 0xFF, true, {7, 7, 7, 7}}, {0xFF, 0x07, 0x81, false, {}},
        {0xFE, 0x07, 0x80, false, {}},
    };
    for (const auto& c : cases) {
        std::uint8_t bytes[3] = {c.b6, c.b7, c.b8};
        auto bits = MifareClassic::decodeAccess(bytes);
        EXPECT_EQ(bits.has_value(), c.valid) << toHex(bytes, 3);
        // EXPECT_EQ does not stop the test, so this guard keeps an empty optional from being
        // dereferenced.
        if (bits && c.valid) {
            EXPECT_EQ(*bits, c.bits) << toHex(bytes, 3);
        }
    }
}

}  // namespace
}  // namespace sim
