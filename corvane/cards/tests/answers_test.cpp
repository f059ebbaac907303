// answers_test.cpp - what each command family makes of the module's answers: results, the
// response buffer in its two forms, the flag byte, and answers that are short, damaged or absent.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "corvane/corvane.h"
#include "corvane/testing/commands.h"

namespace corvane::testing {
namespace {

// Prefilled into the response buffer so that a stray write shows. No count byte or data byte
// expected in these tables is EE, so an overwritten position cannot pass for an untouched one.
constexpr std::uint8_t kPattern = 0xEE;
// Far more than a delivery here needs: the longest is 11 bytes, a count byte and ten data bytes.
// The rest of the buffer is there to be compared with the pattern.
constexpr std::size_t kResponseSize = 252;

// Eight bytes, the one UID length that the 15693 select and stay-quiet commands accept. Other
// cases borrow its first 4 or 6 bytes as a UID, a key or block data, since only the answer matters
// in this test.
const Bytes kUid = parseHex("E0 04 01 50 12 34 56 78");
const Bytes kApdu = parseHex("00 84 00 00 08");
const Bytes kTagCommand = parseHex("22 20 05");

using Call = std::function<std::int32_t(std::uint8_t* response)>;

// One scripted exchange. The test makes the call, lets the fake answer with the given pieces, and
// compares both the result and the whole buffer. The tables pass CaseName as the name generator,
// and GoogleTest wants the names it returns to be unique within one table.
struct AnswerCase {
    const char* name;
    Call call;
    std::vector<fake::Piece> answer;
    // 0 for success, a positive module status or tag flag as it came, or -2 when the answer was
    // not valid.
    std::int32_t result;
    // An empty delivery differs from none: Bytes{0x00} expects a count byte of 0 to be written,
    // while nullopt expects even the first byte to keep the pattern.
    std::optional<Bytes> delivered;  // count byte and data; none: `response` untouched
};
CORVANE_PRINTS_NAME(AnswerCase)

class Answers : public ::testing::TestWithParam<AnswerCase> {};

// Runs one row against a freshly set up fake with the port open, as the closed-port test below
// does with false. The answer has to be scripted before the call, because it is tied to the next
// write and the call both writes and waits for the reply.
TEST_P(Answers, GiveTheirResultAndResponse) {
    const AnswerCase& c = GetParam();
    freshDevices(true);
    fake::answerNextWrite(c.answer);
    Bytes response(kResponseSize, kPattern);

    // EXPECT rather than ASSERT, so the buffer is still compared when the result is wrong.
    EXPECT_EQ(c.call(response.data()), c.result);

    // Starts as an untouched buffer and is overlaid with the delivery, if there is one. For 04 D1
    // D2 D3 D4 that makes five bytes followed by 247 of the pattern, so a write past the delivered
    // data fails as surely as a wrong byte.
    Bytes expected(kResponseSize, kPattern);
    if (c.delivered) {
        std::copy(c.delivered->begin(), c.delivered->end(), expected.begin());
    }
    // Compared as hex text, so that a failure prints readable bytes.
    EXPECT_EQ(fake::hex(response), fake::hex(expected));
}

// Answers at once, in one piece.
std::vector<fake::Piece> now(Bytes bytes) {
    return {{0, std::move(bytes)}};
}

// The data command used for the general frame checks. Block 4 is merely a block in range; the
// answers are scripted and do not depend on it.
Call read() {
    return [](std::uint8_t* r) { return RF_ISO14443A_read(4, r); };
}
// The status-only counterpart of read(). It has no response parameter, so the buffer made by the
// test must come back as it was.
Call halt() {
    return [](std::uint8_t*) { return RF_ISO14443A_halt(); };
}
// Works on a copy and flips the lowest bit of one byte without recomputing the check byte. At
// index 9 of the read answer that turns check byte 4A into 4B. At index 1 it turns header 02 into
// 03, and the check byte still holds because it covers the frame from the length byte on, so that
// case tests the header alone. The index must lie inside the frame.
Bytes broken(Bytes frame, std::size_t at) {
    frame[at] ^= 0x01;
    return frame;
}
// The half-open range from `from` up to but not including `to`. Cutting the 11-byte read answer at
// 3 and 7 gives pieces of 3, 4 and 4 bytes that share nothing and lose nothing.
Bytes split(const Bytes& frame, std::size_t from, std::size_t to) {
    // Iterator offsets are signed, hence the casts from size_t.
    return Bytes(frame.begin() + static_cast<std::ptrdiff_t>(from),
                 frame.begin() + static_cast<std::ptrdiff_t>(to));
}

// Must stay above kReadAnswer: objects at namespace scope in one file are initialised from top to
// bottom, and the answer is built from this one.
const Bytes kBlock = parseHex("D1 D2 D3 D4");
// A5 02 08 46 00 D1 D2 D3 D4 4A 03. The length byte counts the data plus 4, here 4 + 4 = 8, and 4A
// is the XOR of the bytes from the length through the last data byte. The cases below use fixed
// positions in this frame (check byte at 9, end byte at 10), so a kBlock of another length would
// shift them.
const Bytes kReadAnswer = rfAnswer(0x46, 0x00, kBlock);

// clang-format off
INSTANTIATE_TEST_SUITE_P(Iso14443A, Answers, ::testing::Values(
    AnswerCase{"data", read(), now(kReadAnswer), 0, parseHex("04 D1 D2 D3 D4")},
    AnswerCase{"length_4_no_data", read(), now(rfAnswer(0x46, 0x00, {})), 0, Bytes{0x00}},
    AnswerCase{"status_1", read(), now(rfAnswer(0x46, 0x01, kBlock)), 1, std::nullopt},
    AnswerCase{"status_ff", read(), now(rfAnswer(0x46, 0xFF, {})), 0xFF, std::nullopt},
    AnswerCase{"version_answer_two_bytes", read(), now(parseHex("A5 02 06 02 00 12 34 22 03")), 0,
               parseHex("02 12 34")},
    AnswerCase{"pieces_joined", read(),
               {{0, split(kReadAnswer, 0, 3)}, {5, split(kReadAnswer, 3, 7)},
                {9, split(kReadAnswer, 7, kReadAnswer.size())}},
               0, parseHex("04 D1 D2 D3 D4")},
    AnswerCase{"last_byte_not_03", read(), now(concat({split(kReadAnswer, 0, 10), {0x55}})), 0,
               parseHex("04 D1 D2 D3 D4")},
    AnswerCase{"bad_check_byte", read(), now(broken(kReadAnswer, 9)), -2, std::nullopt},
    AnswerCase{"bad_header_a5_03", read(), now(broken(kReadAnswer, 0 + 1)), -2, std::nullopt},
    AnswerCase{"bad_header_00_02", read(), now(concat({{0x00}, split(kReadAnswer, 1, 11)})), -2,
               std::nullopt},
    AnswerCase{"stray_byte_after", read(), now(concat({kReadAnswer, {0x00}})), -2, std::nullopt},
    AnswerCase{"pause_cuts_answer", read(),
               {{0, split(kReadAnswer, 0, 5)}, {40, split(kReadAnswer, 5, kReadAnswer.size())}},
               -2, std::nullopt},
    // The length byte claims more than arrived: only what arrived ahead of the check byte.
    AnswerCase{"length_claims_more", read(), now(rfFrame(parseHex("A5 02 0A 46 00 D1 D2"))), 0,
               parseHex("02 D1 D2")},
    AnswerCase{"length_claims_255", read(), now(rfFrame(parseHex("A5 02 FF 46 00 D1"))), 0,
               parseHex("01 D1")},
    // Too short for the status: no valid answer.
    AnswerCase{"length_below_4", read(), now(rfFrame(parseHex("A5 02 03 46 00"))), -2,
               std::nullopt},
    AnswerCase{"length_0", read(), now(rfFrame(parseHex("A5 02 00 46 00 00"))), -2,
               std::nullopt},
    AnswerCase{"status_not_arrived", read(), now(rfFrame(parseHex("A5 02 04 46"))), -2,
               std::nullopt},
    AnswerCase{"halt_status_0", halt(), now(rfAnswer(0x44, 0x00, {})), 0, std::nullopt},
    AnswerCase{"halt_status_37", halt(), now(rfAnswer(0x44, 0x37, {})), 0x37, std::nullopt},
    // A status-only command takes the status byte whenever it came ahead of the check byte,
    // whatever LEN says.
    AnswerCase{"halt_length_3_status_0", halt(), now(parseHex("A5 02 03 44 00 47 03")), 0,
               std::nullopt},
    AnswerCase{"halt_length_3_status_5", halt(), now(rfFrame(parseHex("A5 02 03 44 05"))), 5,
               std::nullopt},
    AnswerCase{"halt_length_0_status_9", halt(), now(rfFrame(parseHex("A5 02 00 44 09"))), 9,
               std::nullopt},
    AnswerCase{"halt_status_not_arrived", halt(), now(rfFrame(parseHex("A5 02 03 44"))), -2,
               std::nullopt},
    AnswerCase{"write_length_2_status_4", [](auto*) {
                   // The status at index 4 arrived ahead of the check byte, so it is the result
                   // although the length byte says 2.
                   return RF_ISO14443A_write(4, kUid.data(), 4); },
               now(rfFrame(parseHex("A5 02 02 47 04"))), 4, std::nullopt},
    AnswerCase{"select_data", [](auto* r) { return RF_ISO14443A_select(kUid.data(), 4, r); },
               now(rfAnswer(0x43, 0x00, {0x08})), 0, parseHex("01 08")},
    AnswerCase{"anticoll_data", [](auto* r) { return RF_ISO14443A_anticoll(r); },
               now(rfAnswer(0x42, 0x00, kUid)), 0, concat({{0x08}, kUid})},
    AnswerCase{"authentication_status", [](auto*) {
                   // Status 4 passes through unchanged as the result.
                   return RF_ISO14443A_authentication(0, 4, kUid.data(), 6); },
               now(rfAnswer(0x45, 0x04, {})), 4, std::nullopt}),
    CaseName{});

// Ten bytes from 30 on, so the count byte in front of them is expected as 0A.
const Bytes kTen = counting(10, 0x30);
// Shows the two length rules side by side. Cpu reset delivers data and needs a length of at least
// 4, so a length of 2 gives -2 even with status 0 present. Power off takes the status alone, and
// length 3 is good enough. In the last case length 20 hex announces 28 data bytes, but only 90 00
// arrived before the check byte, so the count is 2.
INSTANTIATE_TEST_SUITE_P(CpuAndPsam, Answers, ::testing::Values(
    AnswerCase{"command_ten_bytes", [](auto* r) {
                   return RF_ISO14443A_cpu_command(kApdu.data(), 5, r); },
               now(rfAnswer(0x67, 0x00, kTen)), 0, concat({{10}, kTen})},
    AnswerCase{"command_b_status_2", [](auto* r) {
                   // The ten data bytes that come with status 2 are withheld; a non-zero status
                   // leaves the buffer alone.
                   return RF_ISO14443B_cpu_command(kApdu.data(), 5, r); },
               now(rfAnswer(0x67, 0x02, kTen)), 2, std::nullopt},
    AnswerCase{"reset_a_data", [](auto* r) { return RF_ISO14443A_cpu_reset(r); },
               now(rfAnswer(0x51, 0x00, kTen)), 0, concat({{10}, kTen})},
    AnswerCase{"reset_b_length_below_4", [](auto* r) { return RF_ISO14443B_cpu_reset(r); },
               now(rfFrame(parseHex("A5 02 02 64 00"))), -2, std::nullopt},
    AnswerCase{"power_on_data", [](auto* r) { return Psam_powerOn(r); },
               now(rfAnswer(0x20, 0x00, kTen)), 0, concat({{10}, kTen})},
    AnswerCase{"power_off_status", [](auto*) { return Psam_powerOff(); },
               now(rfAnswer(0x21, 0x6A, {})), 0x6A, std::nullopt},
    AnswerCase{"power_off_length_3_status_0", [](auto*) { return Psam_powerOff(); },
               now(rfFrame(parseHex("A5 02 03 21 00"))), 0, std::nullopt},
    AnswerCase{"psam_command_claims_more", [](auto* r) {
                   // Six bytes, because a shorter PSAM command would be refused before anything is
                   // sent.
                   return Psam_command(kTen.data(), 6, r); },
               now(rfFrame(parseHex("A5 02 20 22 00 90 00"))), 0, parseHex("02 90 00")}),
    CaseName{});

// Here the flag byte decides the result once the status is 0, and yet it stays in the delivery as
// the first data byte.
Call inventory() {
    return [](std::uint8_t* r) { return RF_ISO15693_inventory(0, 0, r); };
}
// Judged by status and then flag, delivering nothing. An answer without the flag byte is therefore
// -2, not 0.
Call select() {
    return [](std::uint8_t*) { return RF_ISO15693_select(kUid.data(), 8); };
}
// Judged by the status alone: flag 1 still gives 0, and a missing flag byte is no error.
Call stayQuiet() {
    return [](std::uint8_t*) { return RF_ISO15693_stayQuiet(kUid.data(), 8); };
}
// Delivers all data without reading the first byte as a flag, so 03 11 22 with status 0 is a
// success with three bytes.
Call anticoll() {
    return [](std::uint8_t* r) { return RF_ISO15693_anticollInventory(r); };
}
// Mode 0 needs no UID, so a null pointer with length 0 goes through. The flag byte is judged and
// then dropped from the delivery.
Call readBlocks() {
    return [](std::uint8_t* r) { return RF_ISO15693_read_sm(0, nullptr, 0, 0, 2, r); };
}
// Ten bytes in all, the flag included, which is why the case below expects a count of 10 rather
// than 9.
const Bytes kInventoryData = concat({{0x00}, counting(9, 0x40)});  // flag 0, DSFID, UID
// Two blocks of 4 bytes, matching the block count that readBlocks() asks for.
const Bytes kBlocks = counting(8, 0xB0);

// When status and flag disagree the status wins: status 5 with flag 1 gives 5. A flag that the
// length byte promises but that never arrived gives -2. In the read that claims more, length 0D
// stands for 9 data bytes, of which 00 B1 B2 came; the 00 is taken as the flag and two bytes are
// delivered.
INSTANTIATE_TEST_SUITE_P(Iso15693, Answers, ::testing::Values(
    AnswerCase{"inventory_all_data", inventory(), now(rfAnswer(0xA0, 0x00, kInventoryData)), 0,
               concat({{10}, kInventoryData})},
    AnswerCase{"inventory_status_wins", inventory(),
               now(rfAnswer(0xA0, 0x05, parseHex("01 00"))), 5, std::nullopt},
    AnswerCase{"inventory_flag", inventory(), now(rfAnswer(0xA0, 0x00, parseHex("01 0F"))), 1,
               std::nullopt},
    AnswerCase{"inventory_no_flag_byte", inventory(), now(rfAnswer(0xA0, 0x00, {})), -2,
               std::nullopt},
    AnswerCase{"select_ok", select(), now(rfAnswer(0xA5, 0x00, {0x00})), 0, std::nullopt},
    AnswerCase{"select_flag", select(), now(rfAnswer(0xA5, 0x00, {0x01})), 1, std::nullopt},
    AnswerCase{"select_no_flag_byte", select(), now(rfAnswer(0xA5, 0x00, {})), -2, std::nullopt},
    AnswerCase{"stay_quiet_ignores_flag", stayQuiet(), now(rfAnswer(0xA1, 0x00, {0x01})), 0,
               std::nullopt},
    AnswerCase{"stay_quiet_no_flag_byte", stayQuiet(), now(rfAnswer(0xA1, 0x00, {})), 0,
               std::nullopt},
    AnswerCase{"stay_quiet_status", stayQuiet(), now(rfAnswer(0xA1, 0x09, {})), 9, std::nullopt},
    AnswerCase{"stay_quiet_length_3_status_2", stayQuiet(),
               now(rfFrame(parseHex("A5 02 03 A1 02"))), 2, std::nullopt},
    AnswerCase{"anticoll_delivers_first_byte", anticoll(),
               now(rfAnswer(0xAE, 0x00, parseHex("03 11 22"))), 0, parseHex("03 03 11 22")},
    AnswerCase{"anticoll_no_data", anticoll(), now(rfAnswer(0xAE, 0x00, {})), 0, Bytes{0x00}},
    AnswerCase{"anticoll_status", anticoll(), now(rfAnswer(0xAE, 0x04, {0x00})), 4,
               std::nullopt},
    AnswerCase{"read_after_flag", readBlocks(), now(rfAnswer(0xA2, 0x00, concat({{0x00}, kBlocks}))),
               0, concat({{8}, kBlocks})},
    AnswerCase{"read_flag", readBlocks(), now(rfAnswer(0xA2, 0x00, concat({{0x01}, kBlocks}))), 1,
               std::nullopt},
    AnswerCase{"read_flag_only", readBlocks(), now(rfAnswer(0xA2, 0x00, {0x00})), 0, Bytes{0x00}},
    AnswerCase{"read_no_flag_byte", readBlocks(), now(rfAnswer(0xA2, 0x00, {})), -2, std::nullopt},
    AnswerCase{"read_flag_not_arrived", readBlocks(), now(rfFrame(parseHex("A5 02 05 A2 00"))), -2,
               std::nullopt},
    AnswerCase{"read_claims_more", readBlocks(), now(rfFrame(parseHex("A5 02 0D A2 00 00 B1 B2"))),
               0, parseHex("02 B1 B2")},
    AnswerCase{"transfer_all_data", [](auto* r) {
                   // The leading 00 is delivered with the rest, so the count is 3.
                   return RF_ISO15693_transferCommand(kTagCommand.data(), 3, r); },
               now(rfAnswer(0xAD, 0x00, parseHex("00 11 22"))), 0, parseHex("03 00 11 22")},
    AnswerCase{"system_information_after_flag", [](auto* r) {
                   // Four data bytes arrive and three are delivered, the flag having been taken
                   // off the front.
                   return RF_ISO15693_getSystemInformation(2, kUid.data(), 8, r); },
               now(rfAnswer(0xAB, 0x00, parseHex("00 0F 01 02"))), 0, parseHex("03 0F 01 02")},
    AnswerCase{"block_security_after_flag", [](auto* r) {
                   return RF_ISO15693_getMultipleBlockSecurityStatus(0, nullptr, 0, 0, 2, r); },
               now(rfAnswer(0xAC, 0x00, parseHex("00 01 00"))), 0, parseHex("02 01 00")},
    AnswerCase{"reset_flag", [](auto*) { return RF_ISO15693_resetToReady(0, nullptr, 0); },
               now(rfAnswer(0xA6, 0x00, {0x02})), 2, std::nullopt},
    AnswerCase{"write_ok", [](auto*) {
                   // A write delivers nothing; the single 00 is the flag that makes it a success.
                   return RF_ISO15693_write_sm(0, nullptr, 0, 0, 1, kBlocks.data(), 4); },
               now(rfAnswer(0xA3, 0x00, {0x00})), 0, std::nullopt}),
    CaseName{});

Call em() {
    return [](std::uint8_t* r) { return EM125k_read(0, r); };
}
// One header byte instead of two, so every field lies one place earlier than in an RF answer:
// length at 1, status at 3, data from 4. Length 09 is 5 data bytes plus 4, and the check byte is
// 09 ^ 10 ^ 00 ^ 01 ^ 02 ^ 03 ^ 04 ^ 05 = 18.
const Bytes kEmAnswer = parseHex("02 09 10 00 01 02 03 04 05 18 03");

// The RF rules applied to the EM layout. Length 0A announces 6 data bytes; two arrived ahead of
// the check byte, so two are delivered.
INSTANTIATE_TEST_SUITE_P(EmReader, Answers, ::testing::Values(
    AnswerCase{"data", em(), now(kEmAnswer), 0, parseHex("05 01 02 03 04 05")},
    AnswerCase{"status_1", em(), now(parseHex("02 04 10 01 15 03")), 1, std::nullopt},
    AnswerCase{"bad_check_byte", em(), now(broken(kEmAnswer, 9)), -2, std::nullopt},
    AnswerCase{"bad_header", em(), now(broken(kEmAnswer, 0)), -2, std::nullopt},
    AnswerCase{"stray_byte_after", em(), now(concat({kEmAnswer, {0x00}})), -2, std::nullopt},
    AnswerCase{"length_below_4", em(), now(emFrame(parseHex("02 03 10 00"))), -2, std::nullopt},
    AnswerCase{"status_not_arrived", em(), now(emFrame(parseHex("02 04 10"))), -2, std::nullopt},
    AnswerCase{"length_claims_more", em(), now(emFrame(parseHex("02 0A 10 00 01 02"))), 0,
               parseHex("02 01 02")}),
    CaseName{});

// The mode switch is status-only, so a length byte of 1 does not hide status 6, whereas the
// version command delivers data and holds back its 12 when the status is 3.
INSTANTIATE_TEST_SUITE_P(Settings, Answers, ::testing::Values(
    AnswerCase{"hardware_version", [](auto* r) { return HardwareVersion_Ex(r); },
               now(parseHex("A5 02 06 02 00 12 34 22 03")), 0, parseHex("02 12 34")},
    AnswerCase{"hardware_version_status", [](auto* r) { return HardwareVersion_Ex(r); },
               now(rfAnswer(0x02, 0x03, {0x12})), 3, std::nullopt},
    AnswerCase{"mode_switch_ok", [](auto*) { return RF_ModeSwitch(0); },
               now(parseHex("A5 02 04 11 00 15 03")), 0, std::nullopt},
    AnswerCase{"mode_switch_length_1_status_6", [](auto*) { return RF_ModeSwitch(1); },
               now(rfFrame(parseHex("A5 02 01 11 06"))), 6, std::nullopt},
    AnswerCase{"mode_switch_status", [](auto*) { return RF_ModeSwitch(1); },
               now(rfAnswer(0x11, 0x07, {})), 7, std::nullopt}),
    CaseName{});
// clang-format on

// ---- No answer, no port
// --------------------------------------------------------------------------

struct SilentCase {
    const char* name;
    // No answer or result is stored with it, since the tests below expect the same outcome from
    // all rows.
    Call call;
};
CORVANE_PRINTS_NAME(SilentCase)

class Silence : public ::testing::TestWithParam<SilentCase> {};

// One data command and one status command of each family.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Families, Silence, ::testing::Values(
    SilentCase{"iso14443a_read", read()},
    SilentCase{"iso14443a_halt", halt()},
    SilentCase{"cpu_command", [](auto* r) { return RF_ISO14443A_cpu_command(kApdu.data(), 5, r); }},
    SilentCase{"psam_power_off", [](auto*) { return Psam_powerOff(); }},
    SilentCase{"iso15693_inventory", inventory()},
    SilentCase{"iso15693_stay_quiet", stayQuiet()},
    SilentCase{"iso15693_read", readBlocks()},
    SilentCase{"em_read", em()},
    SilentCase{"hardware_version", [](auto* r) { return HardwareVersion_Ex(r); }},
    SilentCase{"mode_switch", [](auto*) { return RF_ModeSwitch(2); }}),
    CaseName{});
// clang-format on

TEST_P(Silence, NoAnswerGivesMinusTwoAfterAboutOneSecond) {
    // The port is open but no answer is scripted, so the call has to run into its own time limit.
    freshDevices(true);
    Bytes response(kResponseSize, kPattern);
    EXPECT_EQ(GetParam().call(response.data()), -2);
    // One write means that a silent module is not asked a second time.
    EXPECT_EQ(fake::serialWrites().size(), 1u);
    // Times are in milliseconds on the fake's clock. The lower bound shows that the call waited
    // for an answer, the upper one that it waited only once.
    EXPECT_GE(fake::now(), 900);
    EXPECT_LE(fake::now(), 1100);
    EXPECT_EQ(response, Bytes(kResponseSize, kPattern));
}

TEST_P(Silence, ClosedPortGivesMinusTwoAtOnce) {
    freshDevices(false);
    Bytes response(kResponseSize, kPattern);
    EXPECT_EQ(GetParam().call(response.data()), -2);
    EXPECT_TRUE(fake::serialWrites().empty());
    // The clock has not moved: with no port the call gives up before any waiting.
    EXPECT_EQ(fake::now(), 0);
    EXPECT_EQ(response, Bytes(kResponseSize, kPattern));
}

TEST_P(Silence, AfterAFreeGivesMinusTwo) {
    freshDevices(false);
    // Fatal on failure, because without a successful opening the free that follows would prove
    // nothing.
    ASSERT_EQ(RF_ISO14443A_init(), 1);
    // A different family's free than the init above. They share COM4, so this closes it for the EM
    // reader and the settings commands as well.
    RF_ISO15693_free();
    Bytes response(kResponseSize, kPattern);
    EXPECT_EQ(GetParam().call(response.data()), -2);
    EXPECT_TRUE(fake::serialWrites().empty());
    EXPECT_EQ(response, Bytes(kResponseSize, kPattern));
}

}  // namespace
}  // namespace corvane::testing
