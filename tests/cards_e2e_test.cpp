// The card module's families and the EM reader through the loaded library: open, commands,
// close, against the simulator's card files.
#include <cstring>
#include <thread>

#include "harness.h"

namespace e2e {
namespace {

// Must match classic1k.card: the tests pass it to select and expect the same bytes, in this order,
// from anticoll and request_Ex.
const Bytes kClassicUid = {0x5A, 0x3C, 0x91, 0x0E};
// Keys of sector 1, which holds blocks 4 to 7. Authentication takes mode 0 for key A and mode 1
// for key B.
const std::uint8_t kKeyA1[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const std::uint8_t kKeyB1[6] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
// The tag's UID as the inventory reports it, least significant byte first.
const Bytes kTagUid = {0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0};

class CardModuleE2e : public E2eTest {
protected:
    // Shared by the calls of a test and never cleared between them, so data() means something only
    // straight after a call that succeeded.
    std::uint8_t response_[252];
    // Fills the buffer before a call that should fail, so that untouched() can prove nothing was
    // written. Without it, bytes left by an earlier answer would make that check fail.
    void poison() { std::memset(response_, 0xEE, sizeof response_); }
    bool untouched() const {
        for (std::uint8_t b : response_) {
            if (b != 0xEE) {
                return false;
            }
        }
        return true;
    }
    Bytes data() const { return responseData(response_); }
};

// Two threads of an application read their own blocks over the one line at once: each read
// gets its own block, whole.
TEST_F(CardModuleE2e, TwoThreadsReadTheirOwnBlocks) {
    startSimulator({{"classic1k.card"}, ""});
    const auto& c = lib();
    ASSERT_EQ(c.RF_ISO14443A_init(), 1);
    ASSERT_EQ(c.RF_ISO14443A_request(0, response_), 0);
    ASSERT_EQ(c.RF_ISO14443A_select(kClassicUid.data(), 4, response_), 0);
    // One authentication on block 4 opens the whole sector, so block 5 can be read below without
    // another.
    ASSERT_EQ(c.RF_ISO14443A_authentication(0, 4, kKeyA1, 6), 0);
    Bytes expected[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(c.RF_ISO14443A_read(4 + i, response_), 0);
        expected[i] = data();
        ASSERT_EQ(expected[i].size(), 16u);
    }
    // Were both blocks equal, an answer delivered to the wrong thread would go unnoticed.
    ASSERT_NE(expected[0], expected[1]);
    int good[2] = {0, 0};
    auto reader = [&](int which) {
        // Each thread needs its own buffer; through response_ the two would overwrite each other's
        // answers whatever the library did.
        std::uint8_t response[252];
        for (int n = 0; n < 200; ++n) {
            // The result is tested first because the buffer holds nothing usable after a failed
            // first read. Misses are counted rather than asserted, so the loop runs its 200 rounds
            // either way.
            if (c.RF_ISO14443A_read(4 + which, response) == 0 &&
                responseData(response) == expected[which]) {
                ++good[which];
            }
        }
    };
    std::thread a(reader, 0);
    std::thread b(reader, 1);
    // The counters are plain ints: each thread writes just its own element, and the joins come
    // before they are read.
    a.join();
    b.join();
    EXPECT_EQ(good[0], 200);
    EXPECT_EQ(good[1], 200);
}

TEST_F(CardModuleE2e, ClassicCardFromRequestToValueBlocks) {
    // The steps build on each other: the session, the open sector and the contents of blocks 4 to
    // 6 carry over from one to the next.
    startSimulator({{"classic1k.card"}, ""});
    const auto& c = lib();
    ASSERT_EQ(c.RF_ISO14443A_init(), 1);

    ASSERT_EQ(c.RF_ISO14443A_request(0, response_), 0);
    EXPECT_EQ(data(), (Bytes{0x04, 0x00}));
    ASSERT_EQ(c.RF_ISO14443A_anticoll(response_), 0);
    EXPECT_EQ(data(), kClassicUid);
    ASSERT_EQ(c.RF_ISO14443A_select(kClassicUid.data(), 4, response_), 0);
    EXPECT_EQ(data(), Bytes{0x08});

    poison();
    EXPECT_EQ(c.RF_ISO14443A_read(4, response_), 0x03) << "not authenticated";
    EXPECT_TRUE(untouched()) << "a refused read writes nothing";
    // Key B, since the increments below need the right to charge, which key A lacks in this
    // sector.
    ASSERT_EQ(c.RF_ISO14443A_authentication(1, 4, kKeyB1, 6), 0);
    ASSERT_EQ(c.RF_ISO14443A_read(4, response_), 0);
    EXPECT_EQ(data().size(), 16u);
    EXPECT_EQ(data()[0], 'C');

    Bytes block(16);
    for (std::size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<std::uint8_t>(i * 3);
    }
    ASSERT_EQ(c.RF_ISO14443A_write(6, block.data(), 16), 0);
    ASSERT_EQ(c.RF_ISO14443A_read(6, response_), 0);
    EXPECT_EQ(data(), block);
    EXPECT_EQ(c.RF_ISO14443A_write(6, block.data(), 15), 0x06) << "a Classic block is 16 bytes";

    // Turns block 6 from plain data into a value block. 0x1234 + 0x10 gives 0x1244, which readval
    // reports most significant byte first.
    ASSERT_EQ(c.RF_ISO14443A_initval(6, 0x1234), 0);
    ASSERT_EQ(c.RF_ISO14443A_increment(6, 6, 0x10), 0);
    // The arguments are source, destination and amount. Block 5 holds 1000 from the card file and
    // keeps it; 999, or 0x03E7, replaces the data block 4 had.
    ASSERT_EQ(c.RF_ISO14443A_decrement(5, 4, 1), 0) << "1000 - 1 lands in block 4";
    ASSERT_EQ(c.RF_ISO14443A_readval(6, response_), 0);
    EXPECT_EQ(data(), (Bytes{0x00, 0x00, 0x12, 0x44}));
    ASSERT_EQ(c.RF_ISO14443A_readval(4, response_), 0);
    EXPECT_EQ(data(), (Bytes{0x00, 0x00, 0x03, 0xE7}));
    // Restore loads block 6 into the card's transfer buffer and transfer stores it in block 5, so
    // 0x1244 replaces the 1000 there. Transfer empties the buffer, hence the refusal of a second
    // one.
    ASSERT_EQ(c.RF_ISO14443A_restore(6), 0);
    ASSERT_EQ(c.RF_ISO14443A_transfer(5), 0);
    ASSERT_EQ(c.RF_ISO14443A_readval(5, response_), 0);
    EXPECT_EQ(data(), (Bytes{0x00, 0x00, 0x12, 0x44}));
    EXPECT_EQ(c.RF_ISO14443A_transfer(5), 0x08) << "the transfer buffer was used";
    // 0x1244 + 0x7FFFFFFF does not fit a signed 32-bit value, so the increment is refused.
    EXPECT_EQ(c.RF_ISO14443A_increment(6, 6, 0x7FFFFFFF), 0x07);

    // Key A of sector 1 reads and debits but may not charge; a wrong key ends the session.
    ASSERT_EQ(c.RF_ISO14443A_authentication(0, 5, kKeyA1, 6), 0);
    EXPECT_EQ(c.RF_ISO14443A_increment(5, 5, 1), 0x04);
    // Key B's bytes offered as key A: the mode is 0, so this is the wrong key although the bytes
    // are valid for the sector.
    EXPECT_EQ(c.RF_ISO14443A_authentication(0, 5, kKeyB1, 6), 0x02);
    EXPECT_EQ(c.RF_ISO14443A_read(4, response_), 0x01) << "the card fell silent";

    // Halted cards answer only the wake-up request.
    ASSERT_EQ(c.RF_ISO14443A_request(1, response_), 0);
    ASSERT_EQ(c.RF_ISO14443A_select(kClassicUid.data(), 4, response_), 0);
    ASSERT_EQ(c.RF_ISO14443A_halt(), 0);
    EXPECT_EQ(c.RF_ISO14443A_request(0, response_), 0x01);
    // Wakes the card and identifies it in one call: the two request bytes 04 00, then 08 as select
    // returned it, then the UID.
    ASSERT_EQ(c.RF_ISO14443A_request_Ex(1, response_), 0);
    EXPECT_EQ(data(), (Bytes{0x04, 0x00, 0x08, 0x5A, 0x3C, 0x91, 0x0E}));
    c.RF_ISO14443A_free();
    // -2 comes from the closed port, unlike 0x01, which means that the module answered but no card
    // did.
    EXPECT_EQ(c.RF_ISO14443A_request(0, response_), -2) << "after free";
}

TEST_F(CardModuleE2e, UltralightPagesAndLocks) {
    startSimulator({{"ultralight.card"}, ""});
    const auto& c = lib();
    ASSERT_EQ(c.RF_ISO14443A_init(), 1);
    ASSERT_EQ(c.RF_ISO14443A_request(0, response_), 0);
    EXPECT_EQ(data(), (Bytes{0x44, 0x00}));
    ASSERT_EQ(c.RF_ISO14443A_ul_anticoll(response_), 0);
    EXPECT_EQ(data(), (Bytes{0x04, 0xA2, 0x19, 0x5C, 0x3B, 0x2D, 0x80}));
    const std::uint8_t page[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(c.RF_ISO14443A_ul_write(7, page, 4), 0);
    EXPECT_EQ(c.RF_ISO14443A_ul_write(5, page, 4), 0x04) << "page 5 is locked";
    // 0x101 is expected to act as page 1: just the low byte of the page number counts.
    EXPECT_EQ(c.RF_ISO14443A_ul_write(0x100 + 1, page, 4), 0x04) << "page 1 holds the UID";
    // A read returns 16 bytes, four pages from page 4 on. Page 5 still reads 45 54 00 01 after the
    // refused write, and page 7 ends the answer with the new bytes.
    ASSERT_EQ(c.RF_ISO14443A_read(4, response_), 0);
    EXPECT_EQ(hex(data()), "54 49 43 4B 45 54 00 01 00 00 00 00 DE AD BE EF");
    c.RF_ISO14443A_free();
}

TEST_F(CardModuleE2e, ProcessorCardsAndPsam) {
    startSimulator({{"cpu-a.card", "cpu-b.card", "psam.card"}, ""});
    const auto& c = lib();
    ASSERT_EQ(c.RF_ISO14443A_init(), 1);
    const std::uint8_t challenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    const std::uint8_t select0015[7] = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x15};
    const std::uint8_t readBinary[5] = {0x00, 0xB0, 0x00, 0x00, 0x04};
    const std::uint8_t unknown[5] = {0x00, 0xCA, 0x00, 0x00, 0x00};

    EXPECT_EQ(c.RF_ISO14443A_cpu_command(challenge, 5, response_), 0x0A) << "no card reset yet";
    ASSERT_EQ(c.RF_ISO14443A_cpu_reset(response_), 0);
    EXPECT_EQ(hex(data()), "0F 78 80 90 02 20 90 00 00 00 00 00 12 34 56");
    ASSERT_EQ(c.RF_ISO14443A_cpu_command(challenge, 5, response_), 0);
    Bytes random = data();
    // Eight random bytes and the two status bytes. The random part cannot be predicted, so just
    // the size and the status are checked.
    ASSERT_EQ(random.size(), 10u);
    EXPECT_EQ(hex(Bytes(random.end() - 2, random.end())), "90 00");
    ASSERT_EQ(c.RF_ISO14443A_cpu_command(select0015, 7, response_), 0);
    EXPECT_EQ(hex(data()), "90 00");
    ASSERT_EQ(c.RF_ISO14443A_cpu_command(readBinary, 5, response_), 0);
    EXPECT_EQ(hex(data()), "11 22 33 44 90 00");
    // The call returns 0 even though the card refuses the command: the refusal, 6D 00, is in the
    // answer's status bytes.
    ASSERT_EQ(c.RF_ISO14443A_cpu_command(unknown, 5, response_), 0);
    EXPECT_EQ(hex(data()), "6D 00");

    // The type B calls run on the opening made by RF_ISO14443A_init. The same file number as above
    // gives other contents, which shows that the command reached the other card.
    ASSERT_EQ(c.RF_ISO14443B_cpu_reset(response_), 0);
    EXPECT_EQ(data()[0], 0x50);
    ASSERT_EQ(c.RF_ISO14443B_cpu_command(select0015, 7, response_), 0);
    ASSERT_EQ(c.RF_ISO14443B_cpu_command(readBinary, 5, response_), 0);
    EXPECT_EQ(hex(data()), "01 02 03 04 90 00") << "the type B card's own file";
    c.RF_ISO14443A_free();

    ASSERT_EQ(c.Psam_init(), 1);
    const std::uint8_t psamChallenge[6] = {0x00, 0x84, 0x00, 0x00, 0x08, 0x00};
    EXPECT_EQ(c.Psam_command(psamChallenge, 6, response_), 0x0A) << "PSAM not powered";
    ASSERT_EQ(c.Psam_powerOn(response_), 0);
    EXPECT_EQ(data()[0], 0x3B);
    ASSERT_EQ(c.Psam_command(psamChallenge, 6, response_), 0);
    EXPECT_EQ(data().size(), 10u);
    // The PSAM form of the challenge carries a sixth byte. Cut to five it is refused with -1,
    // although the PSAM is powered.
    EXPECT_EQ(c.Psam_command(psamChallenge, 5, response_), -1);
    EXPECT_EQ(c.Psam_powerOff(), 0);
    EXPECT_EQ(c.Psam_command(psamChallenge, 6, response_), 0x0A);
    c.Psam_free();
}

TEST_F(CardModuleE2e, Iso15693Tag) {
    startSimulator({{"iso15693.card"}, ""});
    const auto& c = lib();
    const std::uint8_t* uid = kTagUid.data();
    ASSERT_EQ(c.RF_ISO15693_init(), 1);

    ASSERT_EQ(c.RF_ISO15693_inventory(0, 0, response_), 0);
    // Two leading zero bytes come before the UID; the second is the DSFID, still 0 at this point.
    Bytes inventory{0x00, 0x00};
    for (std::uint8_t b : kTagUid) {
        inventory.push_back(b);
    }
    EXPECT_EQ(data(), inventory);
    ASSERT_EQ(c.RF_ISO15693_inventory(2, 0x07, response_), 0);
    poison();
    EXPECT_EQ(c.RF_ISO15693_inventory(2, 0x08, response_), 0x01) << "AFI of another family";
    EXPECT_TRUE(untouched());
    ASSERT_EQ(c.RF_ISO15693_anticollInventory(response_), 0);
    EXPECT_EQ(data()[0], 1) << "one tag in the field";

    // Mode 2 addresses the tag by UID, mode 0 goes without one and passes a null pointer and
    // length 0, and mode 1 means the selected tag.
    ASSERT_EQ(c.RF_ISO15693_read_sm(2, uid, 8, 0, 3, response_), 0);
    EXPECT_EQ(hex(data()), "11 11 11 11 22 22 22 22 33 33 33 33");
    const std::uint8_t blocks[6] = {0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2};
    // Six bytes for two blocks of four: the second block gets B1 B2 and is padded.
    ASSERT_EQ(c.RF_ISO15693_write_sm(2, uid, 8, 10, 2, blocks, 6), 0);
    ASSERT_EQ(c.RF_ISO15693_read_sm(0, nullptr, 0, 10, 2, response_), 0);
    EXPECT_EQ(hex(data()), "A1 A2 A3 A4 B1 B2 00 00") << "the last block filled with zeros";
    EXPECT_EQ(c.RF_ISO15693_write_sm(0, nullptr, 0, 1, 1, blocks, 4), 0x01) << "block 1 locked";
    // Asks for blocks 27 and 28. The first exists, but the whole read fails.
    EXPECT_EQ(c.RF_ISO15693_read_sm(0, nullptr, 0, 27, 2, response_), 0x01) << "past block 27";
    // Must follow the write to block 10 above, as the lock makes later writes to it fail.
    ASSERT_EQ(c.RF_ISO15693_lockBlock(2, uid, 8, 10, 1), 0);
    EXPECT_EQ(c.RF_ISO15693_write_sm(2, uid, 8, 10, 1, blocks, 4), 0x01);
    ASSERT_EQ(c.RF_ISO15693_getMultipleBlockSecurityStatus(0, nullptr, 0, 0, 3, response_), 0);
    EXPECT_EQ(hex(data()), "01 01 00");

    ASSERT_EQ(c.RF_ISO15693_writeAFI(2, uid, 8, 0x42), 0);
    ASSERT_EQ(c.RF_ISO15693_lockAFI(2, uid, 8), 0);
    EXPECT_EQ(c.RF_ISO15693_writeAFI(2, uid, 8, 0x43), 0x01) << "AFI locked";
    ASSERT_EQ(c.RF_ISO15693_writeDSFID(0, nullptr, 0, 0x99), 0);
    ASSERT_EQ(c.RF_ISO15693_lockDSFID(0, nullptr, 0), 0);
    EXPECT_EQ(c.RF_ISO15693_lockDSFID(0, nullptr, 0), 0x01) << "already locked";
    ASSERT_EQ(c.RF_ISO15693_getSystemInformation(2, uid, 8, response_), 0);
    Bytes info{0x0F};
    for (std::uint8_t b : kTagUid) {
        info.push_back(b);
    }
    // The DSFID and AFI just written, then 0x1B, the number of the last block (27), and 0x03, the
    // block size of 4 less one.
    for (std::uint8_t b : {0x99, 0x42, 0x1B, 0x03, 0x01}) {
        info.push_back(b);
    }
    EXPECT_EQ(data(), info);

    // Quiet, selected, ready again.
    ASSERT_EQ(c.RF_ISO15693_stayQuiet(uid, 8), 0);
    EXPECT_EQ(c.RF_ISO15693_inventory(0, 0, response_), 0x01);
    ASSERT_EQ(c.RF_ISO15693_select(uid, 8), 0);
    ASSERT_EQ(c.RF_ISO15693_read_sm(1, nullptr, 0, 2, 1, response_), 0) << "the selected tag";
    ASSERT_EQ(c.RF_ISO15693_resetToReady(2, uid, 8), 0);
    EXPECT_EQ(c.RF_ISO15693_read_sm(1, nullptr, 0, 2, 1, response_), 0x01);
    ASSERT_EQ(c.RF_ISO15693_inventory(0, 0, response_), 0);

    const std::uint8_t raw[3] = {0x02, 0x20, 0x02};  // read single block 2, unaddressed
    ASSERT_EQ(c.RF_ISO15693_transferCommand(raw, 3, response_), 0);
    // A zero flags byte, then block 2 as read_sm returned it earlier.
    EXPECT_EQ(hex(data()), "00 33 33 33 33");
    c.RF_ISO15693_free();
}

TEST_F(CardModuleE2e, EmReaderWithAndWithoutCard) {
    struct Case {
        const char* what;
        std::vector<std::string> cards;
        std::int32_t mode0;
        Bytes id;
    } cases[] = {
        {"EM card in the field", {"em4100.card"}, 0, {1, 2, 3, 4, 5}},
        {"no EM card", {"classic1k.card"}, 0x01, {}},
    };
    for (const auto& k : cases) {
        // A simulator of its own for each case, since the card files differ; it goes away at the
        // end of the round.
        Simulator sim;
        ASSERT_TRUE(sim.start({k.cards, ""})) << k.what;
        const auto& c = lib();
        ASSERT_EQ(c.EM125k_init(), 1) << k.what;
        poison();
        EXPECT_EQ(c.EM125k_read(0, response_), k.mode0) << k.what;
        if (k.mode0 == 0) {
            EXPECT_EQ(data(), k.id) << k.what;
            ASSERT_EQ(c.EM125k_read(1, response_), 0) << k.what;
            EXPECT_EQ(data().size(), 8u) << k.what;
        } else {
            EXPECT_TRUE(untouched()) << k.what;
        }
        // Mode 2 is refused as an argument, with or without a card in the field.
        EXPECT_EQ(c.EM125k_read(2, response_), -1) << k.what;
        c.EM125k_free();
        EXPECT_EQ(c.EM125k_read(0, response_), -2) << k.what << ": after free";
    }
}

TEST_F(CardModuleE2e, HardwareVersionAndModeSwitch) {
    startSimulator({{}, ""});
    const auto& c = lib();
    ASSERT_EQ(c.RF_ISO14443A_init(), 1);
    ASSERT_EQ(c.HardwareVersion_Ex(response_), 0);
    Bytes version = data();
    EXPECT_EQ(std::string(version.begin(), version.end()), "CVSIM RF 1.0");
    for (std::int32_t mode : {0, 1, 2}) {
        EXPECT_EQ(c.RF_ModeSwitch(mode), 0) << mode;
    }
    EXPECT_EQ(c.RF_ModeSwitch(3), -1);
    // 0x01 rather than -2 shows that the module still answers after the mode switches.
    EXPECT_EQ(c.RF_ISO14443A_request(0, response_), 0x01) << "an empty field";
    c.RF_ISO14443A_free();
}

}  // namespace
}  // namespace e2e
