// protocol_test.cpp - ATRs of the card kinds, short-APDU parsing, and every reader command with
// its refusals, against scripted card operations.
#include <gtest/gtest.h>

#include "corvane/testing/case_names.h"
#include "fake_ops.h"
#include "protocol.h"

namespace corvane::ifd::testing {
namespace {

using corvane::testing::CaseName;

// ---- ATRs ------------------------------------------------------------------------------------

struct AtrCase {
    const char* name;
    FieldCard card;
    const char* atr;  // as published or worked out by hand
};

CORVANE_PRINTS_NAME(AtrCase)

class Atrs : public ::testing::TestWithParam<AtrCase> {};

TEST_P(Atrs, AreTheStandardOnesWithAValidCheckByte) {
    const Bytes atr = cardAtr(GetParam().card);
    EXPECT_EQ(hex(atr), GetParam().atr);
    std::uint8_t sum = 0;
    for (std::size_t i = 1; i < atr.size(); ++i) {
        sum ^= atr[i];
    }
    EXPECT_EQ(sum, 0) << "T0..TCK must XOR to 0";
}

const Bytes kUid4 = h("5A 3C 91 0E");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, Atrs, ::testing::Values(
    AtrCase{"classic_1k", {CardKind::Classic1K, kUid4, {}, {}},
            "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A"},
    AtrCase{"classic_4k", {CardKind::Classic4K, kUid4, {}, {}},
            "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 02 00 00 00 00 69"},
    AtrCase{"classic_mini", {CardKind::ClassicMini, kUid4, {}, {}},
            "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 26 00 00 00 00 4D"},
    AtrCase{"ultralight", {CardKind::Ultralight, h("04 A2 19 5C 3B 2D 80"), {}, {}},
            "3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 03 00 00 00 00 68"},
    AtrCase{"iso15693", {CardKind::Iso15693, h("78 56 34 12 50 01 04 E0"), {}, {}},
            "3B 8F 80 01 80 4F 0C A0 00 00 03 06 0B 00 00 00 00 00 00 63"},
    // A DESFire-style ATS 06 75 77 81 02 80: one historical byte.
    AtrCase{"cpu_a_desfire_style", {CardKind::CpuA, h("04 11 22 33 44 55 66"),
                                    atsHistorical(h("06 75 77 81 02 80")), {}},
            "3B 81 80 01 80 80"},
    AtrCase{"cpu_a_simulator_card", {CardKind::CpuA, h("08 12 34 56"),
                                     atsHistorical(h("0F 78 80 90 02 20 90 00 00 00 00 00 12 34 56")), {}},
            "3B 8A 80 01 20 90 00 00 00 00 00 12 34 56 CB"},
    AtrCase{"cpu_b", {CardKind::CpuB, h("12 34 56 78"), {},
                      h("50 12 34 56 78 00 00 00 00 00 71 71")},
            "3B 88 80 01 00 00 00 00 00 71 71 00 09"}),
    CaseName{});
// clang-format on

struct AtsCase {
    const char* ats;
    const char* historical;
};

TEST(AtsHistorical, TakesWhatTlAndT0LeaveAndNeverReadsPastTheAts) {
    const AtsCase cases[] = {
        {"06 75 77 81 02 80", "80"},
        {"05 78 80 90 02", ""},             // interface bytes only
        {"10 78 80 90 02 20 90", "20 90"},  // TL claims more than came
        {"05 00 01 02 03", "01 02 03"},     // T0 announces no interface bytes
        {"01 78", ""},
        {"00", ""},
        {"", ""},
        {"03 70 11", ""},  // T0 announces three bytes, one came
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hex(atsHistorical(h(c.ats))), c.historical) << c.ats;
    }
}

TEST(Kind, FromAtqaAndSak) {
    struct {
        const char* atqa;
        std::uint8_t sak;
        std::optional<CardKind> kind;
    } cases[] = {
        {"04 00", 0x08, CardKind::Classic1K},  {"04 00", 0x88, CardKind::Classic1K},
        {"02 00", 0x18, CardKind::Classic4K},  {"04 00", 0x09, CardKind::ClassicMini},
        {"44 00", 0x00, CardKind::Ultralight}, {"04 00", 0x20, CardKind::CpuA},
        {"44 03", 0x20, CardKind::CpuA},       {"04 00", 0x28, CardKind::CpuA},
        {"04 00", 0x00, std::nullopt},         {"44 00", 0x01, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typeAKind(h(c.atqa), c.sak), c.kind) << c.atqa << " / " << int{c.sak};
    }
}

TEST(Answers, OfTheModuleBecomeCardsOnlyWhenWellFormed) {
    EXPECT_EQ(hex(typeACard(h("04 00 08 5A 3C 91 0E"))->uid), "5A 3C 91 0E");
    EXPECT_EQ(typeACard(h("44 00 00 04 A2 19 5C 3B 2D 80"))->kind, CardKind::Ultralight);
    EXPECT_FALSE(typeACard(h("04 00 08 5A 3C 91")));  // a 3-byte UID
    EXPECT_FALSE(typeACard(h("04 00")));
    EXPECT_EQ(hex(tagCard(h("00 00 78 56 34 12 50 01 04 E0"))->uid), "78 56 34 12 50 01 04 E0");
    EXPECT_FALSE(tagCard(h("01 0F")));  // an error flag
    EXPECT_FALSE(tagCard(h("00 00 78 56 34 12 50 01 04")));
    EXPECT_EQ(hex(typeBCard(h("50 12 34 56 78 00 00 00 00 00 71 71"))->uid), "12 34 56 78");
    EXPECT_FALSE(typeBCard(h("50 12 34 56 78 00 00 00 00 00 71")));
    EXPECT_FALSE(typeBCard(h("51 12 34 56 78 00 00 00 00 00 71 71")));
}

// ---- Short APDUs -----------------------------------------------------------------------------

TEST(ShortApdu, TheFourCasesAndNothingElse) {
    struct {
        const char* bytes;
        bool parses;
        std::size_t dataLength;
        std::optional<std::uint32_t> le;
    } cases[] = {
        {"00 A4 00 00", true, 0, std::nullopt},
        {"00 B0 00 00 0A", true, 0, 10},
        {"FF CA 00 00 00", true, 0, 256},
        {"00 A4 00 00 02 00 16", true, 2, std::nullopt},
        {"00 A4 00 00 02 00 16 00", true, 2, 256},
        {"00 A4 00 00 02 00 16 08", true, 2, 8},
        {"00 A4 00", false, 0, std::nullopt},
        {"00 A4 00 00 02 00", false, 0, std::nullopt},           // Lc beyond the end
        {"00 A4 00 00 02 00 16 00 00", false, 0, std::nullopt},  // one byte too many
        {"00 A4 00 00 00 00 02 00 16", false, 0, std::nullopt},  // extended
    };
    for (const auto& c : cases) {
        const Bytes bytes = h(c.bytes);
        const auto apdu = parseShortApdu(bytes.data(), bytes.size());
        ASSERT_EQ(apdu.has_value(), c.parses) << c.bytes;
        if (apdu) {
            EXPECT_EQ(apdu->data.size(), c.dataLength) << c.bytes;
            EXPECT_EQ(apdu->le, c.le) << c.bytes;
        }
    }
    EXPECT_FALSE(parseShortApdu(nullptr, 4));
}

// ---- The reader's own commands ---------------------------------------------------------------

const FieldCard kClassic{CardKind::Classic1K, kUid4, {}, {}};
const FieldCard kMini{CardKind::ClassicMini, kUid4, {}, {}};
const FieldCard kUltralight{CardKind::Ultralight, h("04 A2 19 5C 3B 2D 80"), {}, {}};
const FieldCard kTag{CardKind::Iso15693, h("78 56 34 12 50 01 04 E0"), {}, {}};
const FieldCard kCpuA{CardKind::CpuA, h("08 12 34 56"), h("20 90 00"), {}};
const FieldCard kCpuB{
    CardKind::CpuB, h("12 34 56 78"), {}, h("50 12 34 56 78 00 00 00 00 00 71 71")};
const char kBlock4[] = "43 4F 52 56 41 4E 45 20 44 45 4D 4F 00 00 00 00";

struct CommandCase {
    const char* name;
    FieldCard card;
    void (*setup)(FakeOps&, StorageSession&);
    const char* apdu;
    std::optional<std::string> answer;  // nullopt: the command goes to the card
    std::vector<std::string> calls;     // what reached the module
};

void none(FakeOps&, StorageSession&) {}
void keyInSlot0(FakeOps&, StorageSession& s) {
    s.keys[0] = Key{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
}
void block4Readable(FakeOps& ops, StorageSession&) {
    ops.blocks[4] = h(kBlock4);
}
void ultralightPages(FakeOps& ops, StorageSession&) {
    ops.blocks[4] = h("54 49 43 4B 45 54 00 01 00 00 00 00 00 00 00 00");
}
void tagBlock(FakeOps& ops, StorageSession&) {
    ops.tagRead = Answer{0, h("11 11 11 11")};
}
void tagRefusesButStays(FakeOps& ops, StorageSession&) {
    ops.tagRead = Answer{1, {}};
    ops.tagWrite = 1;
    ops.tag = Answer{0, h("00 00 78 56 34 12 50 01 04 E0")};
}
void authFails(FakeOps& ops, StorageSession& s) {
    keyInSlot0(ops, s);
    ops.authResult = 2;
}
void moduleSilent(FakeOps& ops, StorageSession& s) {
    keyInSlot0(ops, s);
    ops.silent = true;
}
void writeDenied(FakeOps& ops, StorageSession&) {
    ops.writeResult = 4;
}
void readNotAuthenticated(FakeOps& ops, StorageSession&) {
    ops.readResult = 3;
}
void shortBlock(FakeOps& ops, StorageSession&) {
    ops.blocks[4] = h("01 02 03");
}

CORVANE_PRINTS_NAME(CommandCase)

class ReaderCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ReaderCommands, AnswerAndReachTheModuleSo) {
    const CommandCase& c = GetParam();
    FakeOps ops;
    StorageSession session;
    c.setup(ops, session);
    const Bytes apdu = h(c.apdu);
    const auto answer = readerCommand(ops, c.card, session, apdu.data(), apdu.size());
    if (c.answer) {
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(hex(*answer), *c.answer);
    } else {
        EXPECT_FALSE(answer.has_value()) << hex(*answer);
    }
    EXPECT_EQ(ops.calls, c.calls);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(GetData, ReaderCommands, ::testing::Values(
    CommandCase{"uid", kClassic, none, "FF CA 00 00 00", "5A 3C 91 0E 90 00", {}},
    CommandCase{"uid_without_le", kClassic, none, "FF CA 00 00", "5A 3C 91 0E 90 00", {}},
    CommandCase{"uid_exact_le", kClassic, none, "FF CA 00 00 04", "5A 3C 91 0E 90 00", {}},
    CommandCase{"uid_le_short", kClassic, none, "FF CA 00 00 02", "6C 04", {}},
    CommandCase{"uid_7_bytes", kUltralight, none, "FF CA 00 00 00", "04 A2 19 5C 3B 2D 80 90 00", {}},
    CommandCase{"uid_of_a_tag", kTag, none, "FF CA 00 00 00", "78 56 34 12 50 01 04 E0 90 00", {}},
    CommandCase{"pupi_of_type_b", kCpuB, none, "FF CA 00 00 00", "12 34 56 78 90 00", {}},
    CommandCase{"historical_cpu_a", kCpuA, none, "FF CA 01 00 00", "20 90 00 90 00", {}},
    CommandCase{"historical_storage", kClassic, none, "FF CA 01 00 00", "6A 81", {}},
    CommandCase{"historical_type_b", kCpuB, none, "FF CA 01 00 00", "6A 81", {}},
    CommandCase{"unknown_p1", kClassic, none, "FF CA 02 00 00", "6A 81", {}},
    CommandCase{"p2_not_0", kClassic, none, "FF CA 00 01 00", "6A 86", {}},
    CommandCase{"with_data", kClassic, none, "FF CA 00 00 01 00", "67 00", {}},
    CommandCase{"malformed", kCpuA, none, "FF CA 00 00 05 00", "67 00", {}}),
    CaseName{});

INSTANTIATE_TEST_SUITE_P(Keys, ReaderCommands, ::testing::Values(
    CommandCase{"load", kClassic, none, "FF 82 00 01 06 A0 A1 A2 A3 A4 A5", "90 00", {}},
    CommandCase{"load_nonvolatile", kClassic, none, "FF 82 20 00 06 A0 A1 A2 A3 A4 A5", "69 86", {}},
    CommandCase{"load_slot_2", kClassic, none, "FF 82 00 02 06 A0 A1 A2 A3 A4 A5", "69 88", {}},
    CommandCase{"load_5_bytes", kClassic, none, "FF 82 00 00 05 A0 A1 A2 A3 A4", "69 89", {}},
    CommandCase{"load_on_cpu_card_goes_to_it", kCpuA, none, "FF 82 00 00 06 A0 A1 A2 A3 A4 A5",
                std::nullopt, {}}),
    CaseName{});

INSTANTIATE_TEST_SUITE_P(Authenticate, ReaderCommands, ::testing::Values(
    CommandCase{"key_a", kClassic, keyInSlot0, "FF 86 00 00 05 01 00 04 60 00", "90 00",
                {"authenticate 0 4 A0A1A2A3A4A5"}},
    CommandCase{"key_b", kClassic, keyInSlot0, "FF 86 00 00 05 01 00 07 61 00", "90 00",
                {"authenticate 1 7 A0A1A2A3A4A5"}},
    CommandCase{"older_form", kClassic, keyInSlot0, "FF 88 00 04 60 00", "90 00",
                {"authenticate 0 4 A0A1A2A3A4A5"}},
    CommandCase{"older_form_too_long", kClassic, keyInSlot0, "FF 88 00 04 60 00 00", "67 00", {}},
    CommandCase{"wrong_key", kClassic, authFails, "FF 86 00 00 05 01 00 04 60 00", "63 00",
                {"authenticate 0 4 A0A1A2A3A4A5"}},
    CommandCase{"no_answer", kClassic, moduleSilent, "FF 86 00 00 05 01 00 04 60 00", "64 00",
                {"authenticate 0 4 A0A1A2A3A4A5"}},
    CommandCase{"empty_slot", kClassic, none, "FF 86 00 00 05 01 00 04 60 00", "69 8A", {}},
    CommandCase{"slot_out_of_range", kClassic, keyInSlot0, "FF 86 00 00 05 01 00 04 60 02", "69 88", {}},
    CommandCase{"unknown_key_type", kClassic, keyInSlot0, "FF 86 00 00 05 01 00 04 62 00", "69 8A", {}},
    CommandCase{"block_64", kClassic, keyInSlot0, "FF 86 00 00 05 01 00 40 60 00", "6A 82", {}},
    CommandCase{"block_past_a_mini", kMini, keyInSlot0, "FF 86 00 00 05 01 00 14 60 00", "6A 82", {}},
    CommandCase{"block_above_255", kClassic, keyInSlot0, "FF 86 00 00 05 01 01 04 60 00", "6A 82", {}},
    CommandCase{"version_2", kClassic, keyInSlot0, "FF 86 00 00 05 02 00 04 60 00", "67 00", {}},
    CommandCase{"short_body", kClassic, keyInSlot0, "FF 86 00 00 04 01 00 04 60", "67 00", {}},
    CommandCase{"on_an_ultralight", kUltralight, keyInSlot0, "FF 86 00 00 05 01 00 04 60 00",
                "6A 81", {}}),
    CaseName{});

INSTANTIATE_TEST_SUITE_P(ReadBinary, ReaderCommands, ::testing::Values(
    CommandCase{"classic_block", kClassic, block4Readable, "FF B0 00 04 10",
                std::string(kBlock4) + " 90 00", {"readBlock 4"}},
    CommandCase{"classic_le_00", kClassic, block4Readable, "FF B0 00 04 00",
                std::string(kBlock4) + " 90 00", {"readBlock 4"}},
    CommandCase{"classic_le_4", kClassic, block4Readable, "FF B0 00 04 04", "43 4F 52 56 90 00",
                {"readBlock 4"}},
    CommandCase{"classic_le_17", kClassic, block4Readable, "FF B0 00 04 11", "6C 10", {}},
    CommandCase{"classic_not_authenticated", kClassic, readNotAuthenticated, "FF B0 00 04 10",
                "69 82", {"readBlock 4"}},
    CommandCase{"classic_block_64", kClassic, none, "FF B0 00 40 10", "6A 82", {}},
    CommandCase{"module_delivers_too_little", kClassic, shortBlock, "FF B0 00 04 10", "6F 00",
                {"readBlock 4"}},
    CommandCase{"with_data", kClassic, none, "FF B0 00 04 01 00", "67 00", {}},
    CommandCase{"ultralight_page", kUltralight, ultralightPages, "FF B0 00 04 04",
                "54 49 43 4B 90 00", {"readBlock 4"}},
    CommandCase{"ultralight_four_pages", kUltralight, ultralightPages, "FF B0 00 04 10",
                "54 49 43 4B 45 54 00 01 00 00 00 00 00 00 00 00 90 00", {"readBlock 4"}},
    CommandCase{"ultralight_page_16", kUltralight, none, "FF B0 00 10 04", "6A 82", {}},
    CommandCase{"tag_block", kTag, tagBlock, "FF B0 00 02 04", "11 11 11 11 90 00",
                {"readTagBlock 78563412500104E0 2"}},
    CommandCase{"tag_le_8", kTag, tagBlock, "FF B0 00 02 08", "6C 04", {}},
    // The tag's error flag: the inventory says it is still there, so no block, not a removal.
    CommandCase{"tag_error_flag", kTag, tagRefusesButStays, "FF B0 00 40 04", "6A 82",
                {"readTagBlock 78563412500104E0 64", "inventory"}},
    CommandCase{"tag_gone", kTag, none, "FF B0 00 02 04", "64 00",
                {"readTagBlock 78563412500104E0 2", "inventory"}}),
    CaseName{});

INSTANTIATE_TEST_SUITE_P(UpdateBinary, ReaderCommands, ::testing::Values(
    CommandCase{"classic_block", kClassic, none,
                "FF D6 00 04 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", "90 00",
                {"writeBlock 4 000102030405060708090A0B0C0D0E0F"}},
    CommandCase{"classic_denied", kClassic, writeDenied,
                "FF D6 00 03 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", "69 82",
                {"writeBlock 3 000102030405060708090A0B0C0D0E0F"}},
    CommandCase{"classic_4_bytes", kClassic, none, "FF D6 00 04 04 00 01 02 03", "67 00", {}},
    CommandCase{"classic_without_data", kClassic, none, "FF D6 00 04", "67 00", {}},
    CommandCase{"classic_block_64", kClassic, none,
                "FF D6 00 40 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", "6A 82", {}},
    CommandCase{"ultralight_page", kUltralight, none, "FF D6 00 06 04 DE AD BE EF", "90 00",
                {"writePage 6 DEADBEEF"}},
    CommandCase{"ultralight_16_bytes", kUltralight, none,
                "FF D6 00 06 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", "67 00", {}},
    CommandCase{"tag_block", kTag, [](FakeOps& o, StorageSession&) { o.tagWrite = 0; },
                "FF D6 00 02 04 DE AD BE EF", "90 00",
                {"writeTagBlock 78563412500104E0 2 DEADBEEF"}},
    CommandCase{"tag_locked_block", kTag, tagRefusesButStays, "FF D6 00 00 04 DE AD BE EF",
                "69 82", {"writeTagBlock 78563412500104E0 0 DEADBEEF", "inventory"}}),
    CaseName{});

INSTANTIATE_TEST_SUITE_P(Others, ReaderCommands, ::testing::Values(
    CommandCase{"unknown_instruction", kClassic, none, "FF 00 00 00 00", "6D 00", {}},
    CommandCase{"other_class_on_storage", kClassic, none, "00 A4 00 00 02 3F 00", "6E 00", {}},
    CommandCase{"too_short_on_storage", kClassic, none, "FF", "67 00", {}},
    CommandCase{"cpu_card_apdu_goes_to_it", kCpuA, none, "00 A4 00 00 02 00 16", std::nullopt, {}},
    CommandCase{"unknown_ff_on_cpu_card_goes_to_it", kCpuB, none, "FF 00 00 00 00", std::nullopt,
                {}}),
    CaseName{});
// clang-format on

TEST(ReaderCommands, AuthenticationIsRememberedWithItsKeyAndForgottenOnFailure) {
    FakeOps ops;
    StorageSession session;
    keyInSlot0(ops, session);
    const Bytes ok = h("FF 86 00 00 05 01 00 04 61 00");
    readerCommand(ops, kClassic, session, ok.data(), ok.size());
    ASSERT_TRUE(session.authenticated);
    EXPECT_EQ(session.authenticated->block, 4);
    EXPECT_EQ(session.authenticated->keyType, 0x61);
    EXPECT_EQ(FakeOps::packed(
                  Bytes(session.authenticated->key.begin(), session.authenticated->key.end())),
              "A0A1A2A3A4A5");
    ops.authResult = 2;
    readerCommand(ops, kClassic, session, ok.data(), ok.size());
    EXPECT_FALSE(session.authenticated);
    EXPECT_FALSE(session.cardLost) << "a wrong key is not a removal";
}

TEST(StatusWords, ForEachLibraryResult) {
    struct {
        Operation op;
        std::int32_t result;
        std::uint16_t sw;
    } cases[] = {
        {Operation::Read, 0, 0x9000},         {Operation::Read, -2, 0x6400},
        {Operation::Read, 1, 0x6400},         {Operation::Read, -1, 0x6700},
        {Operation::Read, 3, 0x6982},         {Operation::Write, 4, 0x6982},
        {Operation::Write, 6, 0x6A82},        {Operation::Write, 0x0B, 0x6981},
        {Operation::Read, 0x99, 0x6F00},      {Operation::Authenticate, 2, 0x6300},
        {Operation::Authenticate, 4, 0x6300}, {Operation::Authenticate, 1, 0x6400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(statusWord(c.op, c.result), c.sw) << int(c.op) << " " << c.result;
    }
}

}  // namespace
}  // namespace corvane::ifd::testing
