// The card module and the EM reader, driven with the payloads that the library sends, and
// the committed card files.
#include <gtest/gtest.h>

#include "cardfile.h"
#include "module.h"
#include "status_names.h"
#include "tag15693.h"

namespace sim {
namespace {

// Sends command bytes with their payloads to a CardModule and an EmReader, and compares the status
// and data that come back. Most tests load example card files into the fixture's module and then
// talk to it through rf(). Activation, authentication, file selection and tag states persist in
// the module between calls, so the order of the calls is part of what is tested. The remaining
// tests check the card file parser, with its error texts, and the table of status names.
const std::string kCards = CORVANE_SIM_CARDS;

class Module : public ::testing::Test {
protected:
    // An empty string from loadCardFile means success; otherwise the text is the error, which the
    // assertion then prints. Repeated calls add cards to the same field, which the tests with
    // several cards rely on.
    void load(const std::string& file) {
        ASSERT_EQ(loadCardFile(kCards + "/" + file, module_, em_), "");
    }
    Reply rf(std::uint8_t command, const Bytes& data = {}) { return module_.handle(command, data); }

    // GoogleTest builds a new fixture for each test, so no card or session state passes from one
    // test to another.
    CardModule module_;
    EmReader em_;
};

// Cards inserted under a name leave the field by that name, while the others keep their state.
TEST_F(Module, CardsLeaveAndEnterTheFieldByName) {
    // Each file goes through a CardModule of its own, and its cards are then moved into the shared
    // field under the file name. That name is the handle removeCards() takes later.
    for (const char* file : {"classic1k.card", "cpu-b.card", "psam.card", "iso15693.card"}) {
        CardModule cards;
        ASSERT_EQ(loadCardFile(kCards + "/" + file, cards, em_), "");
        module_.insertCards(std::move(cards), file);
    }
    // The PSAM, the type B card and the Classic are all brought up before anything is removed.
    // Only then can the checks below show that taking one away leaves the others active.
    ASSERT_EQ(rf(0x20).status, kOk) << "PSAM power-on";
    ASSERT_EQ(rf(0x64).status, kOk) << "type B reset";
    ASSERT_EQ(rf(0x41, {0x52}).status, kOk);

    EXPECT_TRUE(module_.removeCards("classic1k.card"));
    EXPECT_EQ(rf(0x41, {0x52}).status, kNoCard);
    // kOk says that the card answered, not that its file command succeeded; the card's own status
    // word is in the data, which is not checked here.
    EXPECT_EQ(rf(0x67, {0x00, 0xB0, 0x00, 0x00, 0x02}).status, kOk) << "type B still active";
    EXPECT_EQ(rf(0x22, {0x00, 0x84, 0x00, 0x00, 0x04, 0x00}).status, kOk) << "PSAM still on";

    EXPECT_TRUE(module_.removeCards("cpu-b.card"));
    // Two different answers for the same absence: an APDU finds its active card gone and gets
    // kNotActivated, while a new reset searches the field and gets kNoCard.
    EXPECT_EQ(rf(0x67, {0x00, 0xB0, 0x00, 0x00, 0x02}).status, kNotActivated);
    EXPECT_EQ(rf(0x64).status, kNoCard);
    EXPECT_TRUE(module_.removeCards("psam.card"));
    EXPECT_EQ(rf(0x20).status, kNoCard);
    EXPECT_FALSE(module_.removeCards("psam.card")) << "already gone";
    EXPECT_FALSE(module_.removeCards(""));

    // A new CardModule is filled here because those of the loop were moved from. The returned card
    // answers a request like one never seen before.
    CardModule again;
    ASSERT_EQ(loadCardFile(kCards + "/classic1k.card", again, em_), "");
    module_.insertCards(std::move(again), "classic1k.card");
    EXPECT_EQ(rf(0x41, {0x52}).status, kOk);
}

TEST_F(Module, ClassicSessionFromRequestToValue) {
    load("classic1k.card");
    const Bytes uid = {0x5A, 0x3C, 0x91, 0x0E};
    EXPECT_EQ(rf(0x46, {4}).status, kNoCard) << "nothing active before a request";
    // The session must follow request (40), anticollision (42) and select (43), with the UID from
    // the second step fed into the third. The answers are the ATQA, the UID and the SAK.
    Reply r = rf(0x40, {0x26});
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.data, (Bytes{0x04, 0x00}));
    r = rf(0x42);
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.data, uid);
    r = rf(0x43, uid);
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.data, Bytes{0x08});

    EXPECT_EQ(rf(0x46, {4}).status, kNotAuthenticated);
    // The payload is the key command, the block number and the six key bytes. Without this step
    // the read above was refused although the card was already selected.
    ASSERT_EQ(rf(0x45, {0x60, 4, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}).status, kOk);
    r = rf(0x46, {4});
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.data.size(), 16u);
    EXPECT_EQ(r.data[0], 'C');
    r = rf(0x49, {5});
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.data, (Bytes{0x00, 0x00, 0x03, 0xE8}));
    // Source block, destination block, then the amount with the most significant byte first: 1000
    // - 10 = 990, or 03 DE.
    ASSERT_EQ(rf(0x4A, {5, 5, 0x00, 0x00, 0x00, 0x0A}).status, kOk);
    EXPECT_EQ(rf(0x49, {5}).data, (Bytes{0x00, 0x00, 0x03, 0xDE}));
    EXPECT_EQ(rf(0x4B, {5, 5, 0x00, 0x00, 0x00, 0x0A}).status, kDenied) << "key A cannot charge";
    EXPECT_EQ(rf(0x48, {5, 0, 0, 0x12, 0x34}).status, kDenied) << "key A cannot write";
    // Restore and transfer still work with key A, as does this session after the two refusals: a
    // denied operation does not end the authentication. Block 6 receives the 990 left in block 5.
    EXPECT_EQ(rf(0x4C, {5}).status, kOk);
    EXPECT_EQ(rf(0x4D, {6}).status, kOk);
    EXPECT_EQ(rf(0x49, {6}).data, (Bytes{0x00, 0x00, 0x03, 0xDE}));

    // A wrong key ends the session: the card falls back to idle.
    EXPECT_EQ(rf(0x45, {0x60, 4, 0, 0, 0, 0, 0, 0}).status, kAuthFailed);
    // The same read gave kNotAuthenticated when the card was selected but had no key. Now it gives
    // kNoCard, because the failed authentication also cost the card its selection.
    EXPECT_EQ(rf(0x46, {4}).status, kNoCard);
}

TEST_F(Module, RequestHaltAndWakeUp) {
    load("classic1k.card");
    const Bytes uid = {0x5A, 0x3C, 0x91, 0x0E};
    // The rows form one sequence on one card, so moving or dropping a row changes what later rows
    // see. For example, the request with 26 finds nothing only because the card was halted before,
    // and 52 then reaches it.
    struct Step {
        const char* what;
        std::uint8_t command;
        Bytes data;
        std::uint8_t status;
    } steps[] = {
        {"select before any request", 0x43, uid, kNoCard},
        {"REQA", 0x40, {0x26}, kOk},
        {"select another UID", 0x43, {1, 2, 3, 4}, kNoCard},
        {"select", 0x43, uid, kOk},
        {"halt", 0x44, {}, kOk},
        {"halt with nothing active", 0x44, {}, kNoCard},
        {"REQA skips the halted card", 0x40, {0x26}, kNoCard},
        {"WUPA wakes it", 0x40, {0x52}, kOk},
        {"select again", 0x43, uid, kOk},
        {"request with a bad code", 0x40, {0x27}, kBadParameter},
        {"select with 5 bytes", 0x43, {1, 2, 3, 4, 5}, kBadParameter},
        {"unknown command", 0x7F, {}, kUnknownCommand},
        {"Ultralight write to a Classic", 0x4F, {4, 1, 2, 3, 4}, kWrongCardType},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(rf(s.command, s.data).status, s.status) << s.what;
    }
    module_.powerOff();
    // The request uses 26 on purpose: 52 would wake even a card that is still halted and so would
    // prove nothing about the power loss.
    EXPECT_EQ(rf(0x40, {0x26}).status, kOk) << "losing the field wakes halted cards";
}

TEST_F(Module, ExtendedRequestSelectsTheCard) {
    load("classic1k.card");
    // One command does the work of request, anticollision and select. The answer joins the ATQA
    // (04 00), the SAK (08) and the four UID bytes, and authentication can follow at once.
    Reply r = rf(0x41, {0x52});
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.data, (Bytes{0x04, 0x00, 0x08, 0x5A, 0x3C, 0x91, 0x0E}));
    EXPECT_EQ(rf(0x45, {0x60, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).status, kOk);
}

TEST_F(Module, UltralightAnticollisionAndPageWrite) {
    load("ultralight.card");
    load("classic1k.card");
    ASSERT_EQ(rf(0x40, {0x26}).status, kOk);
    // Both cards answer together, so their bits overlay: 44 from the Ultralight OR 04 from the
    // Classic gives 44.
    EXPECT_EQ(rf(0x40, {0x26}).data, (Bytes{0x44, 0x00})) << "ATQA bits of both cards add up";
    // This picks the Ultralight by its seven-byte UID; the page commands that follow go to it and
    // not to the Classic in the same field.
    Reply r = rf(0x4E);
    ASSERT_EQ(r.status, kOk);
    EXPECT_EQ(r.data, (Bytes{0x04, 0xA2, 0x19, 0x5C, 0x3B, 0x2D, 0x80}));
    EXPECT_EQ(rf(0x4F, {6, 1, 2, 3, 4}).status, kOk);
    EXPECT_EQ(rf(0x4F, {4, 1, 2, 3, 4}).status, kDenied) << "page 4 locked by the card file";
    // A read returns 16 bytes, which is four pages of four. Page 4 still holds TICK after the
    // refused write, page 5 follows, page 6 has the new 1 2 3 4 and page 7 is zero.
    EXPECT_EQ(rf(0x46, {4}).data,
              (Bytes{'T', 'I', 'C', 'K', 'E', 'T', 0, 1, 1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(rf(0x45, {0x60, 4, 0, 0, 0, 0, 0, 0}).status, kWrongCardType);
}

TEST_F(Module, ProcessorCardsAndPsamRunApdus) {
    load("cpu-a.card");
    load("cpu-b.card");
    load("psam.card");
    // The table runs once against the contactless card and once against the PSAM, so its rows must
    // hold for both. The length includes the two status bytes: a challenge of 8 makes 10. A single
    // 00 after the challenge length is tolerated, but 01 there gives 67 00.
    struct Case {
        const char* what;
        Bytes apdu;
        Bytes response;  // empty: only the length and status word are checked
        std::size_t length;
    } cases[] = {
        {"GET CHALLENGE 8", {0x00, 0x84, 0x00, 0x00, 0x08}, {}, 10},
        {"GET CHALLENGE 4", {0x00, 0x84, 0x00, 0x00, 0x04}, {}, 6},
        {"GET CHALLENGE 8 and a 00", {0x00, 0x84, 0x00, 0x00, 0x08, 0x00}, {}, 10},
        {"GET CHALLENGE 8 and a 01", {0x00, 0x84, 0x00, 0x00, 0x08, 0x01}, {0x67, 0x00}, 2},
        {"SELECT the master file", {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00}, {0x90, 0x00}, 2},
        {"SELECT missing file", {0x00, 0xA4, 0x00, 0x00, 0x02, 0x01, 0x99}, {0x6A, 0x82}, 2},
        {"SELECT with 1 byte", {0x00, 0xA4, 0x00, 0x00, 0x01, 0x3F}, {0x6A, 0x86}, 2},
        {"unknown INS", {0x00, 0xCA, 0x00, 0x00, 0x00}, {0x6D, 0x00}, 2},
        {"other class", {0x80, 0x84, 0x00, 0x00, 0x08}, {0x6E, 0x00}, 2},
        {"too short", {0x00, 0x84}, {0x67, 0x00}, 2},
    };
    EXPECT_EQ(rf(0x67, {0x00, 0x84, 0x00, 0x00, 0x08}).status, kNotActivated);
    EXPECT_EQ(rf(0x22, {0x00, 0x84, 0x00, 0x00, 0x08, 0x00}).status, kNotActivated);

    // Type A is reset first and type B second, so the APDUs sent with 67 below reach the type B
    // card, the one activated last.
    Reply ats = rf(0x51);
    ASSERT_EQ(ats.status, kOk);
    EXPECT_EQ(ats.data[0], 0x0F);
    Reply atqb = rf(0x64);
    ASSERT_EQ(atqb.status, kOk);
    EXPECT_EQ(atqb.data[0], 0x50);
    Reply atr = rf(0x20);
    ASSERT_EQ(atr.status, kOk);
    EXPECT_EQ(atr.data[0], 0x3B);
    for (std::uint8_t command : {std::uint8_t{0x67}, std::uint8_t{0x22}}) {
        for (const auto& c : cases) {
            Reply r = rf(command, c.apdu);
            // The module reports kOk even for 6D 00 or 6A 82: an error status word is still a
            // complete answer from the card.
            ASSERT_EQ(r.status, kOk) << c.what;
            ASSERT_EQ(r.data.size(), c.length) << c.what;
            // Challenge bytes cannot be known in advance, so these rows check just the size and
            // the closing 90 00.
            if (c.response.empty()) {
                EXPECT_EQ(r.data[c.length - 2], 0x90) << c.what;
                EXPECT_EQ(r.data[c.length - 1], 0x00) << c.what;
            } else {
                EXPECT_EQ(r.data, c.response) << c.what;
            }
        }
    }
    ASSERT_EQ(rf(0x67, {0x00, 0xA4, 0x00, 0x0C, 0x02, 0x00, 0x15}).data, (Bytes{0x90, 0x00}));
    Bytes read = rf(0x67, {0x00, 0xB0, 0x00, 0x00, 0x04}).data;
    // The bytes prove which card answered: file 0015 of the type A card holds 11 22 33 44 instead.
    EXPECT_EQ(read, (Bytes{0x01, 0x02, 0x03, 0x04, 0x90, 0x00})) << "type B card's file 0015";
    ASSERT_EQ(rf(0x51).status, kOk);
    EXPECT_EQ(rf(0x67, {0x00, 0xB0, 0x00, 0x00, 0x02}).data, (Bytes{0x69, 0x86}))
        << "the reset forgot the selection";
    // Powering the PSAM down brings back the state before its power-on, in which APDUs are refused
    // by the module and never reach the card.
    EXPECT_EQ(rf(0x21).status, kOk);
    EXPECT_EQ(rf(0x22, {0x00, 0x84, 0x00, 0x00, 0x08, 0x00}).status, kNotActivated);
}

TEST_F(Module, Iso15693CommandsAsTheLibrarySendsThem) {
    load("iso15693.card");
    const Bytes uid = {0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0};
    // Mode 02 puts the UID between the mode byte and the parameters. For the read of block 2 this
    // gives 02, eight UID bytes, 2, 1.
    auto addressed = [&](std::uint8_t mode, const Bytes& rest) {
        Bytes d{mode};
        append(d, uid);
        append(d, rest);
        return d;
    };
    Bytes inventory{0x00, 0x00};
    append(inventory, uid);
    // The rows share one tag and depend on their order: block 5 is written before it is locked,
    // and the DSFID before its own lock. Block counts are plain here, so {1, 2} reads blocks 1 and
    // 2, whereas the tag's own requests carry the count minus one.
    struct Case {
        const char* what;
        std::uint8_t command;
        Bytes data;
        // This is the module's status. When the tag refuses a command, the module still reports
        // kOk and passes on the tag's error, such as 01 12 for a locked block; kBadParameter means
        // the payload itself was malformed.
        std::uint8_t status;
        Bytes response;
    } cases[] = {
        {"inventory", 0xA0, {0x00, 0x00}, kOk, inventory},
        {"inventory AFI 07", 0xA0, {0x02, 0x07, 0x00}, kOk, inventory},
        {"inventory AFI 08", 0xA0, {0x02, 0x08, 0x00}, kNoCard, {}},
        {"read 2 from 1",
         0xA2,
         {0x00, 1, 2},
         kOk,
         {0, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33}},
        {"read addressed", 0xA2, addressed(0x02, {2, 1}), kOk, {0, 0x33, 0x33, 0x33, 0x33}},
        {"read 0 blocks", 0xA2, {0x00, 1, 0}, kBadParameter, {}},
        {"read past 27", 0xA2, {0x00, 27, 2}, kOk, {0x01, 0x10}},
        {"write locked block 1", 0xA3, {0x00, 1, 1, 9, 9, 9, 9}, kOk, {0x01, 0x12}},
        {"write block 5", 0xA3, addressed(0x02, {5, 1, 9, 9, 9, 9}), kOk, {0x00}},
        {"write short data", 0xA3, {0x00, 5, 2, 9, 9, 9, 9}, kBadParameter, {}},
        {"lock blocks 5 and 6", 0xA4, {0x00, 5, 2}, kOk, {0x00}},
        {"lock 0 again", 0xA4, {0x00, 0, 1}, kOk, {0x01, 0x11}},
        {"security 0..3", 0xAC, {0x00, 0, 4}, kOk, {0, 1, 1, 0, 0}},
        {"write AFI", 0xA7, {0x00, 0x09}, kOk, {0x00}},
        {"write DSFID", 0xA9, addressed(0x02, {0x05}), kOk, {0x00}},
        {"lock DSFID", 0xAA, {0x00}, kOk, {0x00}},
        {"lock DSFID again", 0xAA, {0x00}, kOk, {0x01, 0x11}},
        {"transparent read block 2",
         0xAD,
         {0x03, 0x02, 0x20, 0x02},
         kOk,
         {0, 0x33, 0x33, 0x33, 0x33}},
        {"transparent length wrong", 0xAD, {0x04, 0x02, 0x20, 0x02}, kBadParameter, {}},
        {"mode 8", 0xA2, {0x08, 1, 1}, kBadParameter, {}},
        {"addressed without UID", 0xA2, {0x02, 1, 1}, kBadParameter, {}},
    };
    for (const auto& c : cases) {
        Reply r = rf(c.command, c.data);
        EXPECT_EQ(r.status, c.status) << c.what;
        // Failed rows list no response, so only the answers delivered with kOk are compared.
        if (c.status == kOk) {
            EXPECT_EQ(r.data, c.response) << c.what << ": " << toHex(r.data);
        }
    }
    Reply info = rf(0xAB, addressed(0x02, {}));
    ASSERT_EQ(info.status, kOk);
    // Two flag bytes, eight UID bytes, then DSFID, AFI, block count, block size and IC reference
    // make 15. The 05 and 09 checked next were written by rows of the table above.
    ASSERT_EQ(info.data.size(), 15u);
    EXPECT_EQ(info.data[10], 0x05) << "DSFID";
    EXPECT_EQ(info.data[11], 0x09) << "AFI";
}

TEST_F(Module, Iso15693StatesThroughTheModule) {
    load("iso15693.card");
    const Bytes uid = {0x78, 0x56, 0x34, 0x12, 0x50, 0x01, 0x04, 0xE0};
    Reply all = rf(0xAE, {0, 0, 0});
    ASSERT_EQ(all.status, kOk);
    // The first byte is the number of tags found, and nine more bytes follow for this one tag.
    EXPECT_EQ(all.data[0], 1) << "one tag";
    EXPECT_EQ(all.data.size(), 10u);

    // Stay quiet takes the bare UID, with no mode byte before it. From here the tag ignores both
    // the inventory and unaddressed reads.
    EXPECT_EQ(rf(0xA1, uid).status, kOk);
    EXPECT_EQ(rf(0xA0, {0x00, 0x00}).status, kNoCard) << "the quiet tag skips the inventory";
    EXPECT_EQ(rf(0xA2, {0x00, 0, 1}).status, kNoCard);
    // Select reaches the tag by its UID even while it is quiet, and moves it to the selected state
    // that mode 1 depends on.
    EXPECT_EQ(rf(0xA5, uid).data, Bytes{0x00});
    EXPECT_EQ(rf(0xA2, {0x01, 2, 1}).data, (Bytes{0, 0x33, 0x33, 0x33, 0x33}))
        << "mode 1: the selected tag";
    // Reset to ready, sent to the selected tag, ends the selection. Reads in mode 1 then find
    // nobody, but the inventory hears the tag again.
    EXPECT_EQ(rf(0xA6, {0x01}).data, Bytes{0x00});
    EXPECT_EQ(rf(0xA2, {0x01, 2, 1}).status, kNoCard) << "no tag selected any more";
    EXPECT_EQ(rf(0xA0, {0x00, 0x00}).status, kOk);
    EXPECT_EQ(rf(0xA5, Bytes(8, 0x11)).status, kNoCard);
}

TEST_F(Module, VersionModeSwitchAndEmReader) {
    EXPECT_EQ(rf(0x02).status, kOk);
    EXPECT_FALSE(rf(0x02).data.empty());
    for (std::uint8_t m : {std::uint8_t{'A'}, std::uint8_t{'B'}, std::uint8_t{'1'}}) {
        EXPECT_EQ(rf(0x11, {m}).status, kOk);
        // Checks that the switch was stored, not just acknowledged.
        EXPECT_EQ(module_.cardMode(), static_cast<char>(m));
    }
    EXPECT_EQ(rf(0x11, {'C'}).status, kBadParameter);

    // The reader is a separate device with its own command set, so it starts empty whatever the
    // module holds.
    EXPECT_EQ(em_.handle(0x10, {}).status, kNoCard);
    load("em4100.card");
    EXPECT_EQ(em_.handle(0x10, {}).data, (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(em_.handle(0x12, {}).status, kUnknownCommand);
    Bytes raw = em_.handle(0x11, {}).data;
    ASSERT_EQ(raw.size(), 8u);
    // Decode independently: 9 ones, rows of 4 data bits and even parity, column parities, stop.
    auto bit = [&](int i) { return raw[static_cast<std::size_t>(i / 8)] >> (7 - i % 8) & 1; };
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(bit(i), 1);
    }
    std::uint64_t id = 0;
    int columns[4] = {0, 0, 0, 0};
    for (int row = 0; row < 10; ++row) {
        int parity = 0;
        for (int b = 0; b < 4; ++b) {
            // Row r starts at bit 9 + 5r. Row 0 has data in bits 9 to 12 and parity in bit 13; row
            // 9 ends with its parity in bit 58, so the column parities take bits 59 to 62 and the
            // stop bit is 63.
            int v = bit(9 + row * 5 + b);
            id = id << 1 | static_cast<std::uint64_t>(v);
            parity ^= v;
            columns[b] ^= v;
        }
        // With even parity the XOR of the four data bits equals the parity bit itself.
        EXPECT_EQ(parity, bit(9 + row * 5 + 4)) << "row " << row;
    }
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(columns[b], bit(59 + b)) << "column " << b;
    }
    EXPECT_EQ(bit(63), 0);
    // Ten rows of four bits give 40 bits, exactly the five ID bytes with the most significant
    // first.
    EXPECT_EQ(id, 0x0102030405u);
}

// The length bytes inside the example cards' answers agree with the bytes that follow them.
TEST_F(Module, ExampleAnswersToResetAgreeWithTheirLengthBytes) {
    load("cpu-a.card");
    load("psam.card");
    const Reply ats = rf(0x51);
    ASSERT_EQ(ats.status, kOk);
    // The first ATS byte is its length and counts itself.
    EXPECT_EQ(ats.data[0], ats.data.size());
    const Reply atr = rf(0x20);
    ASSERT_EQ(atr.status, kOk);
    // TS, T0 = 6A (TB1 and TC1 follow, then 10 historical bytes; T=0 only, so no TCK).
    ASSERT_GE(atr.data.size(), 2u);
    EXPECT_EQ(atr.data[1], 0x6A);
    // TS and T0 are two bytes, TB1 and TC1 two more, and the low nibble of 6A announces ten
    // historical bytes: 14 in all.
    EXPECT_EQ(atr.data.size(), 2u + 2u + (atr.data[1] & 0x0Fu));
}

TEST_F(Module, ReadBinaryOfTheMasterFileIsRefused) {
    load("cpu-a.card");
    ASSERT_EQ(rf(0x51).status, kOk);
    const Bytes selectMf = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x3F, 0x00};
    const Bytes selectEf = {0x00, 0xA4, 0x00, 0x00, 0x02, 0x00, 0x15};
    const Bytes readBinary = {0x00, 0xB0, 0x00, 0x00, 0x04};
    EXPECT_EQ(rf(0x67, selectMf).data, (Bytes{0x90, 0x00}));
    // The status word 69 86 comes from the card and the exchange itself works. Selecting a data
    // file afterwards makes the same read succeed, so the refusal leaves no lasting state.
    EXPECT_EQ(rf(0x67, readBinary).data, (Bytes{0x69, 0x86})) << "a directory has no bytes";
    EXPECT_EQ(rf(0x67, selectEf).data, (Bytes{0x90, 0x00}));
    EXPECT_EQ(rf(0x67, readBinary).data, (Bytes{0x11, 0x22, 0x33, 0x44, 0x90, 0x00}));
}

TEST(CardFiles, ExamplesLoadAndMistakesAreNamed) {
    for (const char* f : {"classic1k.card", "ultralight.card", "cpu-a.card", "cpu-b.card",
                          "psam.card", "iso15693.card", "em4100.card"}) {
        // New objects for each file keep the loads independent, which matters because a reader
        // accepts just one EM card.
        CardModule module;
        EmReader em;
        std::string summary;
        EXPECT_EQ(loadCardFile(kCards + "/" + f, module, em, &summary), "") << f;
        EXPECT_FALSE(summary.empty()) << f;
    }
    struct Case {
        const char* text;
        // The text starts with the name given to loadCardText, here t, and a line number counted
        // from 1. For the ATR 3B 6C, the expected size is 2 + 2 + 12 = 16; for 3B 80 01, TD1 names
        // protocol T=1, so a check byte is due and makes 4.
        const char* error;
    } cases[] = {
        {"uid = 01 02 03 04\n", "t:1: the first setting must be \"type = ...\""},
        {"type = floppy\n", "t:1: unknown type floppy"},
        {"type = classic1k\n", "t:1: uid is missing"},
        {"type = classic1k\nuid = 01 02 03\n", "t:2: uid: 4 to 7 bytes expected, 3 given"},
        {"type = classic1k\nuid = 01 02 03 04\nblock 64 = 00\n", "t:3: block: 64 is not a number"},
        {"type = classic1k\nuid = 01 02 03 04\nblock 4 = 0G\n", "t:3: block: not hex bytes"},
        {"type = classic1k\nuid = 01 02 03 04\naccess 1 = FF 07 81 69\n",
         "t:3: access: the inverted bits do not match"},
        {"type = classic1k\nuid = 01 02 03 04\nvalue 7 = 1\n", "t:3: value: block 7 is a trailer"},
        {"type = classic1k\nuid = 01 02 03 04\npage 4 = 00 00 00 00\n",
         "t:3: unknown setting \"page\""},
        {"type = iso15693\nuid = E0 01 02 03 04 05 06 07\nlocked = 3 28\n", "t:3: locked: 28"},
        {"type = em4100\nid = 01 02\n", "t:2: id: 5 bytes expected, 2 given"},
        {"type = em4100\njunk\n", "t:2: \"key = value\" expected"},
        // Length bytes that disagree with the bytes given.
        {"type = cpu-a\nuid = 01 02 03 04\nats = 06 78 80 90 02\n",
         "t:3: ats: its length byte says 6, the ATS has 5 bytes"},
        {"type = psam\natr = 3B 6C 00 02 14 50 53 41 4D 53 49 4D 00 01\n",
         "t:2: atr: T0 announces 12 historical bytes, so 16 bytes in all; 14 given"},
        {"type = psam\natr = 3B 80 01\n", "t:2: atr: T0 announces 0 historical bytes, so 4"},
        {"type = cpu-b\natqb = 50 00\nfile 3F00 = 01\n", "t:3: file 3F00 is the master file"},
    };
    for (const auto& c : cases) {
        CardModule module;
        EmReader em;
        std::string err = loadCardText(c.text, "t", module, em);
        // rfind from position 0 can match only at the start, so a row may give just the beginning
        // of a message.
        EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.text << " gave: " << err;
        // A rejected text must leave both the module and the reader empty, with no half-built card
        // in the field.
        EXPECT_TRUE(module.typeA().empty() && module.tags().empty() && !em.hasCard()) << c.text;
    }
    CardModule module;
    EmReader em;
    ASSERT_EQ(loadCardFile(kCards + "/em4100.card", module, em), "");
    // The reader is the one filled on the line above; the second load must report an error instead
    // of replacing its card.
    EXPECT_NE(loadCardFile(kCards + "/em4100.card", module, em), "") << "one EM card per field";
}

// Every code the module and the tags send has a name in the table that --help prints and the
// corvane tool reads results by.
TEST(StatusNames, EveryCodeSentIsNamed) {
    // Walks the numeric range, so the codes must stay consecutive with kWrongCardType as the
    // highest. A code added after it would escape this check.
    for (int code = kOk; code <= kWrongCardType; ++code) {
        EXPECT_NE(corvane_status::nameOf(corvane_status::moduleStatuses(), code), nullptr) << code;
    }
    for (const std::uint8_t code :
         {Tag15693::kErrNotSupported, Tag15693::kErrFormat, Tag15693::kErrBlockUnavailable,
          Tag15693::kErrAlreadyLocked, Tag15693::kErrLocked}) {
        EXPECT_NE(corvane_status::nameOf(corvane_status::tagErrors(), code), nullptr) << code;
    }
    // An unknown code yields a null pointer, which callers must test for before printing the name.
    EXPECT_EQ(corvane_status::nameOf(corvane_status::moduleStatuses(), 0xFF), nullptr);
}

}  // namespace
}  // namespace sim
