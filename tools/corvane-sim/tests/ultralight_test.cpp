// MIFARE Ultralight model: serial pages, lock bits and their block-lock bits, OTP page.
#include <gtest/gtest.h>

#include "typea.h"

namespace sim {
namespace {

// Checks the card model's 16 pages of 4 bytes through read(), writePage() and the 16-byte write().
// makeCard() builds a card with chosen lock bytes in page 2, and these decide which later writes
// succeed. Lock and OTP bits accumulate in the object, so table cases build a new card each time,
// while the test of bits that only set repeats writes on one card.
const Bytes kUid = {0x04, 0xA2, 0x19, 0x5C, 0x3B, 0x2D, 0x80};

// fillSerial() must have the pages first and the lock bytes go in after it, because page 2 holds
// both: a serial check byte at index 0 and the lock bytes at 2 and 3.
MifareUltralight makeCard(std::uint8_t lock0, std::uint8_t lock1) {
    std::array<MifareUltralight::Page, 16> pages{};
    MifareUltralight::fillSerial(kUid, pages);
    pages[2][2] = lock0;
    pages[2][3] = lock1;
    return MifareUltralight(kUid, Bytes{0x44, 0}, 0, pages);
}

TEST(Ultralight, SerialPagesCarryCheckBytes) {
    MifareUltralight card = makeCard(0, 0);
    Reply r = card.read(0);
    ASSERT_EQ(r.status, kOk);
    ASSERT_EQ(r.data.size(), 16u);
    // The first check byte covers the cascade tag 0x88 and the first three serial bytes; the
    // second, at the start of page 2, covers the other four.
    EXPECT_EQ(r.data[3], 0x88 ^ 0x04 ^ 0xA2 ^ 0x19);
    EXPECT_EQ(r.data[8], 0x5C ^ 0x3B ^ 0x2D ^ 0x80);
    EXPECT_EQ(card.read(14).data.size(), 16u) << "reads wrap after page 15";
    // A read returns four pages, here 14, 15, 0 and 1, so index 8 is the first byte of page 0.
    // Wrapping applies to the pages that follow; a start page of 16 is refused.
    EXPECT_EQ(card.read(14).data[8], 0x04) << "page 0 follows page 15";
    EXPECT_EQ(card.read(16).status, kBadParameter);
}

// Bits 3 to 7 of lock0 lock pages 3 to 7, and bits 0 to 7 of lock1 lock pages 8 to 15. So 0x80
// means page 7 in lock0 but page 15 in lock1. Pages 0 and 1 refuse writes with no lock bit set.
TEST(Ultralight, PageWritesRespectLocks) {
    const Bytes data = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::uint8_t lock0, lock1;
        int page;
        std::uint8_t status;
    } cases[] = {
        {"free data page", 0x00, 0x00, 4, kOk},
        {"page 4 locked", 0x10, 0x00, 4, kDenied},
        {"page 7 locked, page 6 not", 0x80, 0x00, 6, kOk},
        {"page 7 locked", 0x80, 0x00, 7, kDenied},
        {"page 8 locked", 0x00, 0x01, 8, kDenied},
        {"page 15 locked", 0x00, 0x80, 15, kDenied},
        {"OTP page locked", 0x08, 0x00, 3, kDenied},
        {"serial page 0", 0x00, 0x00, 0, kDenied},
        {"serial page 1", 0x00, 0x00, 1, kDenied},
        {"no page 16", 0x00, 0x00, 16, kBadParameter},
    };
    for (const auto& c : cases) {
        MifareUltralight card = makeCard(c.lock0, c.lock1);
        EXPECT_EQ(card.writePage(c.page, data).status, c.status) << c.what;
        if (c.status == kOk) {
            EXPECT_EQ(card.read(c.page).data[0], 1) << c.what;
        }
    }
    MifareUltralight card = makeCard(0, 0);
    // A page write takes exactly four bytes; a shorter one is a bad parameter, not a partial
    // write.
    EXPECT_EQ(card.writePage(4, Bytes{1, 2, 3}).status, kBadParameter);
    // The 16-byte Classic write puts its first four bytes into the page.
    ASSERT_EQ(card.write(5, Bytes{9, 8, 7, 6, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5}).status, kOk);
    EXPECT_EQ(card.page(5), (MifareUltralight::Page{9, 8, 7, 6}));
}

TEST(Ultralight, LockAndOtpBitsOnlyEverSet) {
    MifareUltralight card = makeCard(0x10, 0x00);
    // New lock bits are ORed into the old ones: 0x10 | 0x20 gives 0x30, which locks pages 4 and 5.
    // The 0xAA and 0xBB sent for the first half of the page are ignored, yet the write reports
    // kOk.
    ASSERT_EQ(card.writePage(2, Bytes{0xAA, 0xBB, 0x20, 0x01}).status, kOk);
    EXPECT_EQ(card.page(2)[0], 0x5C ^ 0x3B ^ 0x2D ^ 0x80) << "serial bytes of page 2 stay";
    EXPECT_EQ(card.page(2)[2], 0x30);
    EXPECT_EQ(card.page(2)[3], 0x01);
    ASSERT_EQ(card.writePage(2, Bytes{0, 0, 0, 0}).status, kOk);
    EXPECT_EQ(card.page(2)[2], 0x30) << "lock bits cannot be cleared";
    EXPECT_TRUE(card.pageLocked(5));
    EXPECT_EQ(card.writePage(5, Bytes{1, 1, 1, 1}).status, kDenied);

    // Page 3 is ORed as well: 0x01 and then 0x02 leave 0x03.
    ASSERT_EQ(card.writePage(3, Bytes{0x01, 0, 0, 0}).status, kOk);
    ASSERT_EQ(card.writePage(3, Bytes{0x02, 0, 0, 0}).status, kOk);
    EXPECT_EQ(card.page(3)[0], 0x03) << "OTP bits add up";
}

// Bits 0 to 2 of lock0 freeze other lock bits: bit 0 the OTP lock, bit 1 those of pages 4 to 9,
// bit 2 those of pages 10 to 15. Pages 4 to 9 span both bytes, hence the write of 0xF0 and 0x03. A
// frozen bit is dropped silently and the write still returns kOk, so the page content has to be
// checked, not the status.
TEST(Ultralight, BlockLockBitsFreezeTheirLockBits) {
    struct Case {
        const char* what;
        std::uint8_t lock0, lock1;
        Bytes write;
        std::uint8_t want0, want1;
    } cases[] = {
        {"BL-OTP freezes L-OTP", 0x01, 0x00, {0, 0, 0x08, 0}, 0x01, 0x00},
        {"BL 9-4 freezes L4..L9", 0x02, 0x00, {0, 0, 0xF0, 0x03}, 0x02, 0x00},
        {"BL 9-4 leaves L10..", 0x02, 0x00, {0, 0, 0, 0x04}, 0x02, 0x04},
        {"BL 15-10 freezes L10..L15", 0x04, 0x00, {0, 0, 0, 0xFC}, 0x04, 0x00},
        {"BL 15-10 leaves L8", 0x04, 0x00, {0, 0, 0, 0x01}, 0x04, 0x01},
        {"block-lock bits are set too", 0x00, 0x00, {0, 0, 0x07, 0}, 0x07, 0x00},
    };
    for (const auto& c : cases) {
        MifareUltralight card = makeCard(c.lock0, c.lock1);
        ASSERT_EQ(card.writePage(2, c.write).status, kOk) << c.what;
        EXPECT_EQ(card.page(2)[2], c.want0) << c.what;
        EXPECT_EQ(card.page(2)[3], c.want1) << c.what;
    }
}

}  // namespace
}  // namespace sim
