// requests_test.cpp - the request frames of the card-module, EM-reader and settings commands,
// byte for byte, and the argument rejections that send nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "corvane/corvane.h"
#include "corvane/testing/commands.h"

namespace corvane::testing {
namespace {

// Eight bytes, as the addressed 15693 modes require. The bytes differ from one another, so a
// swapped or shifted UID shows in the frame.
const Bytes kUid = parseHex("E0 04 01 50 12 34 56 78");
const std::uint8_t* uid() {
    return kUid.data();
}
// A UID pointer whose bytes must never reach an unaddressed request.
const Bytes kJunk(256, 0xCC);
// 256 bytes, longer than the largest uidLength passed with it (249). If a command did copy from
// here, CC bytes would appear in the frame where zeros are expected, and the read would still stay
// inside the buffer.
const std::uint8_t* junk() {
    return kJunk.data();
}

// Every write gets a short success answer, so each command finishes at once.
void answerEverything() {
    // The responder works from the bytes written, so one function serves both frame kinds. Its
    // answers carry status 0 and one data byte of 0. That byte is needed: commands that judge the
    // tag's flag would return -2 without it.
    fake::setResponder([](const Bytes& written) -> std::vector<fake::Piece> {
        // An RF frame starts with A5, an EM frame with 02.
        if (!written.empty() && written[0] == 0xA5) {
            // Index 3 of an RF request is the command code, behind two header bytes and the
            // length. The answer repeats it.
            return {{0, rfAnswer(written[3], 0x00, {0x00})}};
        }
        // Length 5 is one data byte plus 4. The command code sits at index 2 here, since the EM
        // frame has a single header byte, and a write too short to hold one is answered with code
        // 0. That 0 is written as uint8_t so the value is not computed as a plain int, which would
        // narrow inside the braces.
        return {{0, emFrame({0x02, 0x05, written.size() > 2 ? written[2] : std::uint8_t{0}, 0x00,
                             0x00})}};
    });
}

// One call and the complete frame it must put on the wire, from the header to the end byte 03.
struct FrameCase {
    const char* name;
    std::function<std::int32_t(std::uint8_t* response)> call;
    // Either written out in full, which fixes the length and check byte by hand, or built by
    // rfRequest from code and payload. In a request the length is the data plus 3:
    // RF_ISO14443A_request sends one data byte, so 04, and its check byte is 04 ^ 40 ^ 26 = 62.
    Bytes frame;
};
CORVANE_PRINTS_NAME(FrameCase)

class RequestFrames : public ::testing::TestWithParam<FrameCase> {};

// Compares everything written during one successful call with a single frame.
TEST_P(RequestFrames, SendsExactlyThisFrame) {
    freshDevices(true);
    answerEverything();
    // Needed because data commands refuse a null response. What ends up in it is the concern of
    // the answer tests.
    std::uint8_t response[252] = {};
    const std::int32_t result = GetParam().call(response);
    // Rules out both -1, a refusal, and -2, an answer that was not accepted.
    EXPECT_GE(result, 0);
    // Comparing whole lists also catches a second frame or none at all, not just a wrong byte.
    EXPECT_EQ(writtenFrames(), std::vector<std::string>{fake::hex(GetParam().frame)});
}

// Runs from 10 to 1F, so the frame shows exactly how many bytes were taken and from where.
const Bytes kData16 = counting(16, 0x10);
// Two bytes longer than the six that a key takes in the frame. The same constant can thus show a
// key being cut and, with length 4, being filled up.
const Bytes kKey8 = parseHex("A0 A1 A2 A3 A4 A5 A6 A7");
// Six bytes: the CPU card cases send the first five, the PSAM case all six, which is the shortest
// PSAM command accepted.
const Bytes kApdu = parseHex("00 84 00 00 08 00");
const Bytes kTagCommand = parseHex("22 20 05");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Iso14443A, RequestFrames, ::testing::Values(
    FrameCase{"request_reqa", [](auto* r) { return RF_ISO14443A_request(0, r); },
              parseHex("A5 02 04 40 26 62 03")},
    FrameCase{"request_wupa", [](auto* r) { return RF_ISO14443A_request(1, r); },
              parseHex("A5 02 04 40 52 16 03")},
    FrameCase{"request_ex", [](auto* r) { return RF_ISO14443A_request_Ex(1, r); },
              rfRequest(0x41, {0x52})},
    FrameCase{"anticoll", [](auto* r) { return RF_ISO14443A_anticoll(r); },
              rfRequest(0x42, {})},
    FrameCase{"select_4", [](auto* r) { return RF_ISO14443A_select(kUid.data(), 4, r); },
              rfRequest(0x43, parseHex("E0 04 01 50"))},
    FrameCase{"halt", [](auto*) { return RF_ISO14443A_halt(); },
              parseHex("A5 02 03 44 47 03")},
    FrameCase{"auth_long_key_cut", [](auto*) {
                  // Key type 0 goes out as 60. Of the eight key bytes offered, A0 to A5 are sent
                  // and the last two are dropped without an error.
                  return RF_ISO14443A_authentication(0, 1, kKey8.data(), 8); },
              rfRequest(0x45, parseHex("60 01 A0 A1 A2 A3 A4 A5"))},
    FrameCase{"auth_short_key_padded", [](auto*) {
                  // Key type 1 goes out as 61. The four bytes given are followed by two zeros, so
                  // the key field keeps its six bytes.
                  return RF_ISO14443A_authentication(1, 4, kKey8.data(), 4); },
              rfRequest(0x45, parseHex("61 04 A0 A1 A2 A3 00 00"))},
    FrameCase{"read_63", [](auto* r) { return RF_ISO14443A_read(63, r); },
              rfRequest(0x46, {0x3F})},
    FrameCase{"write_no_data", [](auto*) { return RF_ISO14443A_write(5, nullptr, 0); },
              rfRequest(0x47, {0x05})},
    FrameCase{"write_16", [](auto*) { return RF_ISO14443A_write(4, kData16.data(), 16); },
              rfRequest(0x47, concat({{0x04}, kData16}))},
    FrameCase{"initval", [](auto*) { return RF_ISO14443A_initval(5, 0x1234); },
              parseHex("A5 02 08 48 05 00 00 12 34 63 03")},
    FrameCase{"readval", [](auto* r) { return RF_ISO14443A_readval(9, r); },
              rfRequest(0x49, {0x09})},
    FrameCase{"decrement_minus_1", [](auto*) { return RF_ISO14443A_decrement(8, 9, -1); },
              rfRequest(0x4A, parseHex("08 09 FF FF FF FF"))},
    FrameCase{"increment_minus_2", [](auto*) { return RF_ISO14443A_increment(1, 2, -2); },
              rfRequest(0x4B, parseHex("01 02 FF FF FF FE"))},
    FrameCase{"restore", [](auto*) { return RF_ISO14443A_restore(7); },
              rfRequest(0x4C, {0x07})},
    FrameCase{"transfer", [](auto*) { return RF_ISO14443A_transfer(0); },
              rfRequest(0x4D, {0x00})},
    FrameCase{"ul_anticoll", [](auto* r) { return RF_ISO14443A_ul_anticoll(r); },
              rfRequest(0x4E, {})},
    FrameCase{"ul_write_page_low_bits", [](auto*) {
                  // Unlike the block numbers of the other families of calls in this table, the
                  // page is not held to 0..63. Only its low 8 bits are sent, so 0x105 becomes 05.
                  return RF_ISO14443A_ul_write(0x105, kData16.data(), 4); },
              rfRequest(0x4F, parseHex("05 10 11 12 13"))}),
    CaseName{});

// Type A and type B use different reset codes, 51 and 64, but the same code 67 for a command, so
// those two frames are equal. An empty APDU is allowed and gives a frame without data, whose
// length is 3 and whose check byte is 03 ^ 67 = 64.
INSTANTIATE_TEST_SUITE_P(CpuAndPsam, RequestFrames, ::testing::Values(
    FrameCase{"cpu_reset_a", [](auto* r) { return RF_ISO14443A_cpu_reset(r); },
              parseHex("A5 02 03 51 52 03")},
    FrameCase{"cpu_reset_b", [](auto* r) { return RF_ISO14443B_cpu_reset(r); },
              parseHex("A5 02 03 64 67 03")},
    FrameCase{"cpu_command_a", [](auto* r) { return RF_ISO14443A_cpu_command(kApdu.data(), 5, r); },
              parseHex("A5 02 08 67 00 84 00 00 08 E3 03")},
    FrameCase{"cpu_command_b", [](auto* r) { return RF_ISO14443B_cpu_command(kApdu.data(), 5, r); },
              parseHex("A5 02 08 67 00 84 00 00 08 E3 03")},
    FrameCase{"cpu_command_empty", [](auto* r) { return RF_ISO14443A_cpu_command(nullptr, 0, r); },
              parseHex("A5 02 03 67 64 03")},
    FrameCase{"psam_power_on", [](auto* r) { return Psam_powerOn(r); },
              parseHex("A5 02 03 20 23 03")},
    FrameCase{"psam_power_off", [](auto*) { return Psam_powerOff(); },
              parseHex("A5 02 03 21 22 03")},
    FrameCase{"psam_command_6", [](auto* r) { return Psam_command(kApdu.data(), 6, r); },
              parseHex("A5 02 09 22 00 84 00 00 08 00 A7 03")}),
    CaseName{});

// Apart from inventory, the mode byte comes first and decides whether a UID follows it: modes 2,
// 3, 6 and 7 carry the eight bytes, modes 0, 1, 4 and 5 do not. Block number and count, or the
// value to write, come after the UID. Inventory numbers its modes differently, and its payload
// ends in a 00 byte in all three cases.
INSTANTIATE_TEST_SUITE_P(Iso15693, RequestFrames, ::testing::Values(
    FrameCase{"inventory_mode_0", [](auto* r) { return RF_ISO15693_inventory(0, 0x77, r); },
              parseHex("A5 02 05 A0 00 00 A5 03")},
    FrameCase{"inventory_mode_1_ignores_afi", [](auto* r) {
                  // The 77 must not show up anywhere: in mode 1 the payload is just the mode and
                  // the closing zero.
                  return RF_ISO15693_inventory(1, 0x77, r); },
              rfRequest(0xA0, parseHex("01 00"))},
    FrameCase{"inventory_mode_2_afi_low_bits", [](auto* r) {
                  // Mode 2 puts the AFI between the mode and the closing zero, cut to its low 8
                  // bits: 0x1234 becomes 34.
                  return RF_ISO15693_inventory(2, 0x1234, r); },
              rfRequest(0xA0, parseHex("02 34 00"))},
    FrameCase{"anticoll_inventory", [](auto* r) { return RF_ISO15693_anticollInventory(r); },
              rfRequest(0xAE, parseHex("00 00 00"))},
    FrameCase{"stay_quiet", [](auto*) { return RF_ISO15693_stayQuiet(uid(), 8); },
              rfRequest(0xA1, kUid)},
    FrameCase{"select", [](auto*) { return RF_ISO15693_select(uid(), 8); },
              rfRequest(0xA5, kUid)},
    FrameCase{"reset_mode_1", [](auto*) { return RF_ISO15693_resetToReady(1, nullptr, 0); },
              rfRequest(0xA6, {0x01})},
    FrameCase{"reset_mode_3", [](auto*) { return RF_ISO15693_resetToReady(3, uid(), 8); },
              rfRequest(0xA6, concat({{0x03}, kUid}))},
    FrameCase{"transfer_command", [](auto* r) {
                  // The number of command bytes goes ahead of them, here 03, and takes one byte of
                  // the room in the frame.
                  return RF_ISO15693_transferCommand(kTagCommand.data(), 3, r); },
              rfRequest(0xAD, parseHex("03 22 20 05"))},
    FrameCase{"read_mode_0", [](auto* r) { return RF_ISO15693_read_sm(0, nullptr, 0, 5, 2, r); },
              rfRequest(0xA2, parseHex("00 05 02"))},
    FrameCase{"read_mode_6", [](auto* r) { return RF_ISO15693_read_sm(6, uid(), 8, 5, 2, r); },
              rfRequest(0xA2, concat({{0x06}, kUid, {0x05, 0x02}}))},
    FrameCase{"write_one_block", [](auto*) {
                  // The plain case for the four that follow: mode, first block 5, count 1, then
                  // the 4 bytes of one block.
                  return RF_ISO15693_write_sm(0, nullptr, 0, 5, 1, kData16.data(), 4); },
              rfRequest(0xA3, parseHex("00 05 01 10 11 12 13"))},
    FrameCase{"write_partial_block_padded", [](auto*) {
                  // Two blocks need 8 bytes and 6 are given, so the second block is filled up with
                  // two zeros.
                  return RF_ISO15693_write_sm(2, uid(), 8, 9, 2, kData16.data(), 6); },
              rfRequest(0xA3, concat({{0x02}, kUid, parseHex("09 02 10 11 12 13 14 15 00 00")}))},
    FrameCase{"write_data_beyond_count_cut", [](auto*) {
                  // The count rules over the data length: one block takes 4 bytes and the other 4
                  // are left out.
                  return RF_ISO15693_write_sm(0, nullptr, 0, 5, 1, kData16.data(), 8); },
              rfRequest(0xA3, parseHex("00 05 01 10 11 12 13"))},
    FrameCase{"write_count_beyond_data", [](auto*) {
                  // Three blocks would need 12 bytes, yet only the 4 given are sent and the count
                  // stays 3. Zeros complete a block that has been started; they do not stand in
                  // for blocks without any data.
                  return RF_ISO15693_write_sm(0, nullptr, 0, 5, 3, kData16.data(), 4); },
              rfRequest(0xA3, parseHex("00 05 03 10 11 12 13"))},
    FrameCase{"write_no_data", [](auto*) {
                  // With a data length of 0 the null pointer is never read, and the frame ends
                  // after the block count.
                  return RF_ISO15693_write_sm(2, uid(), 8, 5, 2, nullptr, 0); },
              rfRequest(0xA3, concat({{0x02}, kUid, {0x05, 0x02}}))},
    FrameCase{"lock_block", [](auto*) { return RF_ISO15693_lockBlock(0, nullptr, 0, 3, 1); },
              rfRequest(0xA4, parseHex("00 03 01"))},
    FrameCase{"write_afi_mode_5", [](auto*) { return RF_ISO15693_writeAFI(5, nullptr, 0, 0x3C); },
              rfRequest(0xA7, parseHex("05 3C"))},
    FrameCase{"write_afi_mode_7", [](auto*) { return RF_ISO15693_writeAFI(7, uid(), 8, 0x3C); },
              rfRequest(0xA7, concat({{0x07}, kUid, {0x3C}}))},
    FrameCase{"lock_afi_mode_2", [](auto*) { return RF_ISO15693_lockAFI(2, uid(), 8); },
              rfRequest(0xA8, concat({{0x02}, kUid}))},
    FrameCase{"write_dsfid_low_bits", [](auto*) {
                  // The DSFID is cut to one byte: 0x1FF becomes FF.
                  return RF_ISO15693_writeDSFID(0, nullptr, 0, 0x1FF); },
              rfRequest(0xA9, parseHex("00 FF"))},
    FrameCase{"lock_dsfid_mode_1", [](auto*) { return RF_ISO15693_lockDSFID(1, nullptr, 0); },
              rfRequest(0xAA, {0x01})},
    FrameCase{"system_information", [](auto* r) {
                  return RF_ISO15693_getSystemInformation(0, nullptr, 0, r); },
              rfRequest(0xAB, {0x00})},
    FrameCase{"block_security_mode_2", [](auto* r) {
                  // Mode, UID, first block 0 and count 4, the same order as in a read.
                  return RF_ISO15693_getMultipleBlockSecurityStatus(2, uid(), 8, 0, 4, r); },
              rfRequest(0xAC, concat({{0x02}, kUid, {0x00, 0x04}}))}),
    CaseName{});

// An unaddressed mode with a non-zero uidLength: the request still counts uidLength, and those
// bytes are zeros, never the bytes at uid.
INSTANTIATE_TEST_SUITE_P(UnaddressedUidLength, RequestFrames, ::testing::Values(
    FrameCase{"read", [](auto* r) { return RF_ISO15693_read_sm(0, junk(), 8, 5, 2, r); },
              rfRequest(0xA2, concat({parseHex("00 05 02"), Bytes(8, 0)}))},
    FrameCase{"reset", [](auto*) { return RF_ISO15693_resetToReady(1, junk(), 8); },
              rfRequest(0xA6, concat({{0x01}, Bytes(8, 0)}))},
    FrameCase{"write_zeros_before_data", [](auto*) {
                  // Here the position of the zeros matters: four of them for uidLength 4 stand
                  // after the block count and before the data, whereas in the other cases of this
                  // table they end the payload.
                  return RF_ISO15693_write_sm(4, junk(), 4, 1, 1, kData16.data(), 4); },
              rfRequest(0xA3, parseHex("04 01 01 00 00 00 00 10 11 12 13"))},
    FrameCase{"write_afi", [](auto*) { return RF_ISO15693_writeAFI(0, junk(), 8, 0x3C); },
              rfRequest(0xA7, concat({parseHex("00 3C"), Bytes(8, 0)}))},
    FrameCase{"lock_dsfid", [](auto*) { return RF_ISO15693_lockDSFID(5, junk(), 3); },
              rfRequest(0xAA, parseHex("05 00 00 00"))},
    FrameCase{"system_information", [](auto* r) {
                  // Mode 1 followed directly by eight zeros, since this request has no further
                  // fields.
                  return RF_ISO15693_getSystemInformation(1, junk(), 8, r); },
              rfRequest(0xAB, concat({{0x01}, Bytes(8, 0)}))}),
    CaseName{});

// The EM mode selects the command code itself, 10 or 11, and the frame has no data. The mode
// switch keeps code 11 and translates its argument: 0, 1 and 2 go out as 41, 42 and 31, not as the
// numbers passed in.
INSTANTIATE_TEST_SUITE_P(EmAndSettings, RequestFrames, ::testing::Values(
    FrameCase{"em_mode_0", [](auto* r) { return EM125k_read(0, r); },
              parseHex("02 03 10 13 03")},
    FrameCase{"em_mode_1", [](auto* r) { return EM125k_read(1, r); },
              parseHex("02 03 11 12 03")},
    FrameCase{"hardware_version", [](auto* r) { return HardwareVersion_Ex(r); },
              parseHex("A5 02 03 02 01 03")},
    FrameCase{"mode_a", [](auto*) { return RF_ModeSwitch(0); },
              parseHex("A5 02 04 11 41 54 03")},
    FrameCase{"mode_b", [](auto*) { return RF_ModeSwitch(1); },
              parseHex("A5 02 04 11 42 57 03")},
    FrameCase{"mode_1", [](auto*) { return RF_ModeSwitch(2); },
              parseHex("A5 02 04 11 31 24 03")}),
    CaseName{});

// The longest requests the frame carries (249 data bytes) still go out.
const Bytes kLong(256, 0x5A);
// 249 data bytes make a length byte of 252 and a frame of 255 bytes: two header bytes, length,
// code, data, check byte and end byte. Fields ahead of the caller's bytes use up the same room, so
// a write with its block number carries 248. The block writes stop at 247, because one more block
// of 4 bytes would pass the limit. kLong has 256 bytes, enough for the longest length used with
// it.
INSTANTIATE_TEST_SUITE_P(AtTheLimit, RequestFrames, ::testing::Values(
    FrameCase{"select_249", [](auto* r) { return RF_ISO14443A_select(kLong.data(), 249, r); },
              rfRequest(0x43, Bytes(249, 0x5A))},
    FrameCase{"write_248", [](auto*) { return RF_ISO14443A_write(1, kLong.data(), 248); },
              rfRequest(0x47, concat({{0x01}, Bytes(248, 0x5A)}))},
    FrameCase{"ul_write_248", [](auto*) { return RF_ISO14443A_ul_write(2, kLong.data(), 248); },
              rfRequest(0x4F, concat({{0x02}, Bytes(248, 0x5A)}))},
    FrameCase{"cpu_249", [](auto* r) { return RF_ISO14443B_cpu_command(kLong.data(), 249, r); },
              rfRequest(0x67, Bytes(249, 0x5A))},
    FrameCase{"psam_249", [](auto* r) { return Psam_command(kLong.data(), 249, r); },
              rfRequest(0x22, Bytes(249, 0x5A))},
    FrameCase{"transfer_248", [](auto* r) {
                  // The count byte and 248 command bytes fill the 249 exactly.
                  return RF_ISO15693_transferCommand(kLong.data(), 248, r); },
              rfRequest(0xAD, concat({{248}, Bytes(248, 0x5A)}))},
    FrameCase{"write_59_blocks_addressed", [](auto*) {
                  // Mode, UID, first block and count take 1 + 8 + 1 + 1 = 11 bytes and 59 blocks
                  // take 236, together 247. A 60th block would make 251.
                  return RF_ISO15693_write_sm(2, uid(), 8, 0, 59, kLong.data(), 236); },
              rfRequest(0xA3, concat({{0x02}, kUid, {0x00, 59}, Bytes(236, 0x5A)}))},
    FrameCase{"write_61_blocks_unaddressed", [](auto*) {
                  // Without a UID the fields ahead of the data take 3 bytes, so 61 blocks fit: 3 +
                  // 244 = 247.
                  return RF_ISO15693_write_sm(0, nullptr, 0, 0, 61, kLong.data(), 244); },
              rfRequest(0xA3, concat({{0x00, 0x00, 61}, Bytes(244, 0x5A)}))},
    FrameCase{"reset_uid_length_248", [](auto*) {
                  // The zeros that stand for an unaddressed UID count towards the limit too: 1 +
                  // 248 = 249.
                  return RF_ISO15693_resetToReady(0, junk(), 248); },
              rfRequest(0xA6, concat({{0x00}, Bytes(248, 0)}))}),
    CaseName{});
// clang-format on

// ---- Rejections ---------------------------------------------------------------------------------

struct RejectCase {
    const char* name;
    // No expected value is stored, because the outcome is the same for all rows: -1, no frame, and
    // an untouched first response byte.
    std::function<std::int32_t(std::uint8_t* response)> call;
};
CORVANE_PRINTS_NAME(RejectCase)

class Rejections : public ::testing::TestWithParam<RejectCase> {};

// The counterpart of RequestFrames: a refusal has to come before anything is written, not after
// the module has been asked.
TEST_P(Rejections, ReturnMinusOneAndSendNothing) {
    freshDevices(true);
    // Answers are ready although none should be needed. A command that is wrongly sent then
    // finishes at once with a result of 0 or more, which is easy to tell from a time-out.
    answerEverything();
    std::uint8_t response[252];
    // Filled with a value that the automatic answers cannot produce as a count, since they carry a
    // single data byte.
    std::fill(std::begin(response), std::end(response), 0xEE);
    EXPECT_EQ(GetParam().call(response), -1);
    EXPECT_EQ(writtenFrames(), std::vector<std::string>{});
    // The first byte is enough to look at: a delivery puts its count there, even when the count is
    // 0.
    EXPECT_EQ(response[0], 0xEE);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Iso14443A, Rejections, ::testing::Values(
    RejectCase{"request_mode_2", [](auto* r) { return RF_ISO14443A_request(2, r); }},
    RejectCase{"request_mode_minus_1", [](auto* r) { return RF_ISO14443A_request(-1, r); }},
    RejectCase{"request_ex_mode_2", [](auto* r) { return RF_ISO14443A_request_Ex(2, r); }},
    RejectCase{"select_uid_length_0", [](auto* r) { return RF_ISO14443A_select(uid(), 0, r); }},
    RejectCase{"select_uid_length_negative", [](auto* r) {
                   // Zero and negative lengths are separate rows, so a test for 0 alone would not
                   // pass both.
                   return RF_ISO14443A_select(uid(), -4, r); }},
    RejectCase{"select_uid_length_250", [](auto* r) {
                   // One byte above the limit. The pointer is good for 256 bytes, so it is the
                   // length alone that is refused.
                   return RF_ISO14443A_select(kLong.data(), 250, r); }},
    RejectCase{"auth_key_type_2", [](auto*) {
                   return RF_ISO14443A_authentication(2, 4, kKey8.data(), 6); }},
    RejectCase{"auth_block_64", [](auto*) {
                   // Block numbers run from 0 to 63, so 64 is the first one refused. Both ends of
                   // the range are probed in this table, the lower one with -1.
                   return RF_ISO14443A_authentication(0, 64, kKey8.data(), 6); }},
    RejectCase{"auth_key_length_0", [](auto*) {
                   // A short key is padded, but an empty one is refused rather than sent as six
                   // zeros.
                   return RF_ISO14443A_authentication(0, 4, kKey8.data(), 0); }},
    RejectCase{"auth_key_length_negative", [](auto*) {
                   return RF_ISO14443A_authentication(0, 4, kKey8.data(), -6); }},
    RejectCase{"read_block_64", [](auto* r) { return RF_ISO14443A_read(64, r); }},
    RejectCase{"read_block_minus_1", [](auto* r) { return RF_ISO14443A_read(-1, r); }},
    RejectCase{"write_block_64", [](auto*) { return RF_ISO14443A_write(64, kData16.data(), 16); }},
    RejectCase{"write_data_length_negative", [](auto*) {
                   // A length of 0 is allowed for a write, so the refusal begins at -1.
                   return RF_ISO14443A_write(4, kData16.data(), -1); }},
    RejectCase{"write_data_length_249", [](auto*) {
                   // The block number takes one byte, so 249 data bytes would make a payload of
                   // 250.
                   return RF_ISO14443A_write(4, kLong.data(), 249); }},
    RejectCase{"initval_block_minus_1", [](auto*) { return RF_ISO14443A_initval(-1, 1); }},
    RejectCase{"readval_block_64", [](auto* r) { return RF_ISO14443A_readval(64, r); }},
    RejectCase{"decrement_block2_64", [](auto*) { return RF_ISO14443A_decrement(8, 64, 1); }},
    RejectCase{"decrement_block_64", [](auto*) { return RF_ISO14443A_decrement(64, 8, 1); }},
    RejectCase{"increment_block2_minus_1", [](auto*) { return RF_ISO14443A_increment(8, -1, 1); }},
    RejectCase{"restore_block_64", [](auto*) { return RF_ISO14443A_restore(64); }},
    RejectCase{"transfer_block_minus_1", [](auto*) { return RF_ISO14443A_transfer(-1); }},
    RejectCase{"ul_write_data_length_negative", [](auto*) {
                   return RF_ISO14443A_ul_write(1, kData16.data(), -1); }},
    RejectCase{"ul_write_data_length_249", [](auto*) {
                   // The page byte counts as well: 1 + 249 = 250.
                   return RF_ISO14443A_ul_write(1, kLong.data(), 249); }}),
    CaseName{});

// The lower limits differ. A CPU card command may be empty and is refused only below 0, while a
// PSAM command needs at least 6 bytes, so 5 is refused. The upper limit of 249 is the same for
// both.
INSTANTIATE_TEST_SUITE_P(CpuAndPsam, Rejections, ::testing::Values(
    RejectCase{"cpu_a_negative", [](auto* r) { return RF_ISO14443A_cpu_command(kApdu.data(), -1, r); }},
    RejectCase{"cpu_b_negative", [](auto* r) { return RF_ISO14443B_cpu_command(kApdu.data(), -5, r); }},
    RejectCase{"cpu_a_250", [](auto* r) { return RF_ISO14443A_cpu_command(kLong.data(), 250, r); }},
    RejectCase{"cpu_b_250", [](auto* r) { return RF_ISO14443B_cpu_command(kLong.data(), 250, r); }},
    RejectCase{"psam_5_bytes", [](auto* r) { return Psam_command(kApdu.data(), 5, r); }},
    RejectCase{"psam_negative", [](auto* r) { return Psam_command(kApdu.data(), -6, r); }},
    RejectCase{"psam_250", [](auto* r) { return Psam_command(kLong.data(), 250, r); }}),
    CaseName{});

// The UID length must be exactly 8 wherever the UID is used: by stay quiet and select, and by the
// other commands in the addressed modes. The unaddressed modes take other lengths, as long as they
// are not negative and the zeros fit in the frame.
INSTANTIATE_TEST_SUITE_P(Iso15693, Rejections, ::testing::Values(
    RejectCase{"inventory_mode_4", [](auto* r) { return RF_ISO15693_inventory(4, 0, r); }},
    RejectCase{"inventory_mode_minus_1", [](auto* r) { return RF_ISO15693_inventory(-1, 0, r); }},
    RejectCase{"stay_quiet_7", [](auto*) { return RF_ISO15693_stayQuiet(uid(), 7); }},
    RejectCase{"stay_quiet_9", [](auto*) { return RF_ISO15693_stayQuiet(uid(), 9); }},
    RejectCase{"select_7", [](auto*) { return RF_ISO15693_select(uid(), 7); }},
    RejectCase{"select_9", [](auto*) { return RF_ISO15693_select(uid(), 9); }},
    RejectCase{"reset_mode_4", [](auto*) { return RF_ISO15693_resetToReady(4, uid(), 8); }},
    RejectCase{"reset_addressed_uid_4", [](auto*) { return RF_ISO15693_resetToReady(2, uid(), 4); }},
    RejectCase{"reset_uid_length_negative", [](auto*) {
                   // Mode 1 does not use the UID, but its length is still checked, because it sets
                   // how many zeros are sent.
                   return RF_ISO15693_resetToReady(1, uid(), -1); }},
    RejectCase{"reset_uid_length_249", [](auto*) {
                   // One more than the case that still goes out: 1 + 249 = 250.
                   return RF_ISO15693_resetToReady(1, junk(), 249); }},
    RejectCase{"transfer_0", [](auto* r) { return RF_ISO15693_transferCommand(kTagCommand.data(), 0, r); }},
    RejectCase{"transfer_negative", [](auto* r) {
                   // Refused like 0: this command needs at least one byte to pass on.
                   return RF_ISO15693_transferCommand(kTagCommand.data(), -3, r); }},
    RejectCase{"transfer_249", [](auto* r) { return RF_ISO15693_transferCommand(kLong.data(), 249, r); }},
    RejectCase{"read_mode_8", [](auto* r) { return RF_ISO15693_read_sm(8, uid(), 8, 0, 1, r); }},
    RejectCase{"read_addressed_uid_7", [](auto* r) { return RF_ISO15693_read_sm(6, uid(), 7, 0, 1, r); }},
    RejectCase{"read_uid_length_negative", [](auto* r) {
                   return RF_ISO15693_read_sm(0, uid(), -8, 0, 1, r); }},
    RejectCase{"read_uid_length_247", [](auto* r) {
                   // Mode, block and count take 3 bytes, so 247 zeros make 250.
                   return RF_ISO15693_read_sm(0, junk(), 247, 0, 1, r); }},
    RejectCase{"write_mode_8", [](auto*) {
                   return RF_ISO15693_write_sm(8, nullptr, 0, 0, 1, kData16.data(), 4); }},
    RejectCase{"write_addressed_uid_4", [](auto*) {
                   // Mode 3 is addressed, and a UID of 4 bytes is neither padded nor sent short.
                   return RF_ISO15693_write_sm(3, uid(), 4, 0, 1, kData16.data(), 4); }},
    RejectCase{"write_data_length_negative", [](auto*) {
                   return RF_ISO15693_write_sm(0, nullptr, 0, 0, 1, kData16.data(), -4); }},
    RejectCase{"write_block_count_negative", [](auto*) {
                   // The data is valid here, so the negative block count alone causes the refusal.
                   return RF_ISO15693_write_sm(0, nullptr, 0, 0, -1, kData16.data(), 4); }},
    RejectCase{"write_60_blocks_addressed", [](auto*) {
                   // 11 bytes of fields and 240 of data make 251, two above the limit.
                   return RF_ISO15693_write_sm(2, uid(), 8, 0, 60, kLong.data(), 240); }},
    RejectCase{"write_62_blocks_unaddressed", [](auto*) {
                   // 3 + 248 = 251: the data alone would fit, but not with the mode, block and
                   // count in front.
                   return RF_ISO15693_write_sm(0, nullptr, 0, 0, 62, kLong.data(), 248); }},
    RejectCase{"write_large_uid_length_unaddressed", [](auto*) {
                   // Neither part is too long by itself: 3 bytes of fields, 240 zeros and 8 data
                   // bytes add up to 251. It is the sum that has to be tested.
                   return RF_ISO15693_write_sm(1, junk(), 240, 0, 2, kData16.data(), 8); }},
    RejectCase{"write_huge_counts", [](auto*) {
                   // Four times this block count does not fit in 32 bits, so the size must not be
                   // worked out in a way that wraps round to a small number. The refusal must also
                   // come before any copying, since kLong holds only 256 bytes.
                   return RF_ISO15693_write_sm(0, nullptr, 0, 0, 0x7FFFFFFF, kLong.data(), 0x7FFFFFFF); }},
    RejectCase{"lock_block_addressed_uid_0", [](auto*) { return RF_ISO15693_lockBlock(2, uid(), 0, 0, 1); }},
    RejectCase{"write_afi_mode_8", [](auto*) { return RF_ISO15693_writeAFI(8, uid(), 8, 1); }},
    RejectCase{"lock_afi_addressed_uid_0", [](auto*) { return RF_ISO15693_lockAFI(7, uid(), 0); }},
    RejectCase{"write_dsfid_mode_minus_1", [](auto*) { return RF_ISO15693_writeDSFID(-1, uid(), 8, 1); }},
    RejectCase{"lock_dsfid_addressed_uid_9", [](auto*) { return RF_ISO15693_lockDSFID(3, uid(), 9); }},
    RejectCase{"system_information_mode_4", [](auto* r) {
                   // This command takes fewer modes than most of the family: 4 is refused here,
                   // while a block write accepts it.
                   return RF_ISO15693_getSystemInformation(4, nullptr, 0, r); }},
    RejectCase{"system_information_mode_7", [](auto* r) {
                   // The UID is complete and 8 bytes long, so mode 7 itself is what is refused,
                   // although the AFI commands accept it.
                   return RF_ISO15693_getSystemInformation(7, uid(), 8, r); }},
    RejectCase{"block_security_mode_6", [](auto* r) {
                   // Mode 6 is good for read_sm but not here, so the two reads cannot share one
                   // mode test.
                   return RF_ISO15693_getMultipleBlockSecurityStatus(6, uid(), 8, 0, 1, r); }},
    RejectCase{"block_security_uid_length_negative", [](auto* r) {
                   return RF_ISO15693_getMultipleBlockSecurityStatus(0, uid(), -1, 0, 1, r); }}),
    CaseName{});

// One value beyond each end of the ranges: 0 and 1 for the EM reader, 0 to 2 for the mode switch.
INSTANTIATE_TEST_SUITE_P(EmAndSettings, Rejections, ::testing::Values(
    RejectCase{"em_mode_2", [](auto* r) { return EM125k_read(2, r); }},
    RejectCase{"em_mode_minus_1", [](auto* r) { return EM125k_read(-1, r); }},
    RejectCase{"mode_switch_3", [](auto*) { return RF_ModeSwitch(3); }},
    RejectCase{"mode_switch_minus_1", [](auto*) { return RF_ModeSwitch(-1); }}),
    CaseName{});

// A pointer the call would read (with a positive length) or fill is never followed when NULL.
INSTANTIATE_TEST_SUITE_P(NullPointers, Rejections, ::testing::Values(
    RejectCase{"request_response", [](auto*) { return RF_ISO14443A_request(0, nullptr); }},
    RejectCase{"request_ex_response", [](auto*) { return RF_ISO14443A_request_Ex(1, nullptr); }},
    RejectCase{"anticoll_response", [](auto*) { return RF_ISO14443A_anticoll(nullptr); }},
    RejectCase{"select_uid", [](auto* r) { return RF_ISO14443A_select(nullptr, 4, r); }},
    RejectCase{"select_response", [](auto*) { return RF_ISO14443A_select(uid(), 4, nullptr); }},
    RejectCase{"auth_key", [](auto*) { return RF_ISO14443A_authentication(0, 4, nullptr, 6); }},
    RejectCase{"read_response", [](auto*) { return RF_ISO14443A_read(4, nullptr); }},
    RejectCase{"write_data", [](auto*) { return RF_ISO14443A_write(4, nullptr, 16); }},
    RejectCase{"readval_response", [](auto*) { return RF_ISO14443A_readval(5, nullptr); }},
    RejectCase{"ul_anticoll_response", [](auto*) { return RF_ISO14443A_ul_anticoll(nullptr); }},
    RejectCase{"ul_write_data", [](auto*) { return RF_ISO14443A_ul_write(4, nullptr, 4); }},
    RejectCase{"cpu_a_reset_response", [](auto*) { return RF_ISO14443A_cpu_reset(nullptr); }},
    RejectCase{"cpu_a_apdu", [](auto* r) { return RF_ISO14443A_cpu_command(nullptr, 5, r); }},
    RejectCase{"cpu_a_response", [](auto*) {
                   // The APDU is valid, which leaves the null response as the only cause.
                   return RF_ISO14443A_cpu_command(kApdu.data(), 5, nullptr); }},
    RejectCase{"cpu_a_no_apdu_response", [](auto*) {
                   // With length 0 the null APDU is allowed, so this shows that the response is
                   // required even when there is nothing to send.
                   return RF_ISO14443A_cpu_command(nullptr, 0, nullptr); }},
    RejectCase{"cpu_b_reset_response", [](auto*) { return RF_ISO14443B_cpu_reset(nullptr); }},
    RejectCase{"cpu_b_apdu", [](auto* r) { return RF_ISO14443B_cpu_command(nullptr, 5, r); }},
    RejectCase{"cpu_b_response", [](auto*) {
                   return RF_ISO14443B_cpu_command(kApdu.data(), 5, nullptr); }},
    RejectCase{"psam_power_on_response", [](auto*) { return Psam_powerOn(nullptr); }},
    RejectCase{"psam_apdu", [](auto* r) { return Psam_command(nullptr, 6, r); }},
    RejectCase{"psam_response", [](auto*) { return Psam_command(kApdu.data(), 6, nullptr); }},
    RejectCase{"inventory_response", [](auto*) { return RF_ISO15693_inventory(0, 0, nullptr); }},
    RejectCase{"anticoll_inventory_response", [](auto*) {
                   return RF_ISO15693_anticollInventory(nullptr); }},
    RejectCase{"stay_quiet_uid", [](auto*) { return RF_ISO15693_stayQuiet(nullptr, 8); }},
    RejectCase{"select_15693_uid", [](auto*) { return RF_ISO15693_select(nullptr, 8); }},
    RejectCase{"reset_addressed_uid", [](auto*) { return RF_ISO15693_resetToReady(2, nullptr, 8); }},
    RejectCase{"transfer_command", [](auto* r) { return RF_ISO15693_transferCommand(nullptr, 3, r); }},
    RejectCase{"transfer_response", [](auto*) {
                   // Commands that deliver data test the response before sending. Finding it null
                   // only once the answer is in would be too late, as the tag would already have
                   // acted.
                   return RF_ISO15693_transferCommand(kTagCommand.data(), 3, nullptr); }},
    RejectCase{"read_sm_addressed_uid", [](auto* r) {
                   // Mode 2 is addressed, so the UID would be read; in mode 0 the same null
                   // pointer is accepted with length 0.
                   return RF_ISO15693_read_sm(2, nullptr, 8, 0, 1, r); }},
    RejectCase{"read_sm_response", [](auto*) {
                   return RF_ISO15693_read_sm(0, nullptr, 0, 0, 1, nullptr); }},
    RejectCase{"write_sm_data", [](auto*) {
                   // A data length of 4 with no data. The same call with length 0 goes out.
                   return RF_ISO15693_write_sm(0, nullptr, 0, 0, 1, nullptr, 4); }},
    RejectCase{"write_sm_addressed_uid", [](auto*) {
                   // The data pointer is valid; the missing UID of the addressed mode 6 is enough
                   // to refuse.
                   return RF_ISO15693_write_sm(6, nullptr, 8, 0, 1, kData16.data(), 4); }},
    RejectCase{"lock_block_addressed_uid", [](auto*) {
                   return RF_ISO15693_lockBlock(3, nullptr, 8, 0, 1); }},
    RejectCase{"write_afi_addressed_uid", [](auto*) { return RF_ISO15693_writeAFI(2, nullptr, 8, 1); }},
    RejectCase{"lock_afi_addressed_uid", [](auto*) { return RF_ISO15693_lockAFI(7, nullptr, 8); }},
    RejectCase{"write_dsfid_addressed_uid", [](auto*) {
                   return RF_ISO15693_writeDSFID(6, nullptr, 8, 1); }},
    RejectCase{"lock_dsfid_addressed_uid", [](auto*) { return RF_ISO15693_lockDSFID(2, nullptr, 8); }},
    RejectCase{"system_information_response", [](auto*) {
                   return RF_ISO15693_getSystemInformation(0, nullptr, 0, nullptr); }},
    RejectCase{"block_security_response", [](auto*) {
                   // Mode 0 with no UID is a valid request, so the refusal comes from the
                   // response.
                   return RF_ISO15693_getMultipleBlockSecurityStatus(0, nullptr, 0, 0, 1, nullptr); }},
    RejectCase{"em_response", [](auto*) { return EM125k_read(0, nullptr); }},
    RejectCase{"hardware_version_response", [](auto*) { return HardwareVersion_Ex(nullptr); }}),
    CaseName{});

// Where nothing is read from it, a pointer may be NULL: these go out.
TEST(NullPointersAllowed, NothingToReadFromThem) {
    // Each of these passes null, or nothing at all, where a length of 0 means that nothing would
    // be read.
    const std::function<std::int32_t()> calls[] = {
        [] { return RF_ISO14443A_write(4, nullptr, 0); },
        [] { return RF_ISO14443A_ul_write(4, nullptr, 0); },
        [] {
            // The response still has to be a real buffer here: with a null one the call would be
            // refused in spite of the empty APDU.
            static std::uint8_t response[252];
            return RF_ISO14443A_cpu_command(nullptr, 0, response);
        },
        [] { return RF_ISO15693_resetToReady(1, nullptr, 0); },
        [] { return RF_ISO15693_write_sm(0, nullptr, 0, 5, 0, nullptr, 0); },
        [] { return RF_ISO14443A_halt(); },
    };
    for (const auto& call : calls) {
        // A new start for each call, so that the frame count below belongs to that call alone.
        freshDevices(true);
        answerEverything();
        // Excludes only the refusal. A result of -2 would pass here, which is why the next check
        // is needed to show that a frame went out.
        EXPECT_NE(call(), -1);
        EXPECT_EQ(writtenFrames().size(), 1u);
    }
}
// clang-format on

}  // namespace
}  // namespace corvane::testing
