// transport_test.cpp - the transport over the fake device layer and its virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "corvane/corvane.h"
#include "corvane/testing/case_names.h"
#include "corvane/testing/fake_device.h"
#include "corvane/testing/fresh_process.h"
#include "corvane/transport/transport.h"

namespace fake = corvane::fake;
using fake::Bytes;
using Events = std::vector<std::string>;
using corvane::testing::CaseName;
using corvane::testing::expectInFreshProcess;
using corvane::testing::result;

namespace {

// Leaves the module port closed whatever an earlier case left behind, then clears the fake.
void freshPort() {
    ModulePort_open(4, 9600);
    ModulePort_close(4);
    fake::reset();
}

// --- Module power and line control ---------------------------------------------------------

struct MioCase {
    const char* name;
    std::function<void()> scenario;
    unsigned show;
    Events expected;
};
CORVANE_PRINTS_NAME(MioCase)

class MioTest : public ::testing::TestWithParam<MioCase> {};

TEST_P(MioTest, DriverRecordsFromAFreshProcess) {
    expectInFreshProcess(GetParam().scenario, GetParam().expected, GetParam().show);
}

const MioCase kMioCases[] = {
    {"LowLineFirstSendsCodeFourThenTheInitialLowHalf",
     [] { Mio_setLine(4, 1); },
     0,
     {"mio 04 00", "mio 0A 01 F0"}},
    {"HighLineFirstSendsCodeFourThenTheInitialHighHalf",
     [] { Mio_setLine(8, 1); },
     0,
     {"mio 04 00", "mio 08 01 F1"}},
    {"CodeFourOnlyOnce",
     [] {
         Mio_routeUart(1);
         Mio_setLine(1, 1);
         Mio_routeUart(0);
     },
     0,
     {"mio 04 00", "mio 06 01 01", "mio 0A 01 F2", "mio 06 01 00"}},
    {"EveryRequestOpensAndClosesTheDriver",
     [] {
         Mio_routeUart(2);
         Mio_setLine(3, 1);
     },
     fake::kMioHandles,
     {"open MIO1", "mio 04 00", "mio 06 01 02", "close MIO1", "open MIO1", "mio 0A 01 F8",
      "close MIO1"}},
    {"TriggerOffAndOnAgain",
     [] {
         Mio_setLine(4, 0);
         Mio_setLine(4, 1);
     },
     0,
     {"mio 04 00", "mio 0A 01 E0", "mio 0A 01 F0"}},
    {"LineTwelveOffFromTheInitialMask",
     [] { Mio_setLine(12, 0); },
     0,
     {"mio 04 00", "mio 08 01 E0"}},
    {"MissingDriverDropsRequestsButKeepsTheMaskAndTheFirstUse",
     [] {
         fake::setMioPresent(false);
         Mio_routeUart(2);
         Mio_setLine(12, 0);
         fake::setMioPresent(true);
         Mio_setLine(13, 0);
         Mio_setLine(0, 1);
     },
     fake::kMioHandles,
     {"open MIO1 failed", "open MIO1 failed", "open MIO1", "mio 04 00", "mio 08 01 C0",
      "close MIO1", "open MIO1", "mio 0A 01 F1", "close MIO1"}},
    {"OutOfRangeArgumentsOpenNothingAndKeepTheFirstUse",
     [] {
         SerialPortControl_Ex(16, 1);
         SerialPortControl_Ex(5, 2);
         SerialPortSwitch_Ex(4);
         SerialPortSwitch_Ex(255);
         SerialPortSwitch_Ex(1);
         SerialPortControl_Ex(5, 1);
     },
     fake::kMioHandles,
     {"open MIO1", "mio 04 00", "mio 06 01 01", "close MIO1", "open MIO1", "mio 0A 01 F0",
      "close MIO1"}},
    {"FunctionSwitchOfAnUnknownModeSendsNothing",
     [] {
         result(SerialPortFunctionSwitch_Ex(2));
         result(SerialPortFunctionSwitch_Ex(-1));
     },
     fake::kAll,
     {"# result 0", "# result 0"}},
    {"FunctionSwitchWithNoPortOpenRoutesAndFails",
     [] { result(SerialPortFunctionSwitch_Ex(1)); },
     0,
     {"mio 04 00", "mio 06 01 02", "# result 0"}},
    {"FunctionSwitchRoutesAndSetsTheSpeedOfTheOpenPort",
     [] {
         ModulePort_open(4, 9600);
         result(SerialPortFunctionSwitch_Ex(0));
         result(SerialPortFunctionSwitch_Ex(1));
     },
     0,
     {"open COM4", "config 9600", "mio 04 00", "mio 06 01 00", "config 115200", "# result 1",
      "mio 06 01 02", "config 9600", "# result 1"}},
};

INSTANTIATE_TEST_SUITE_P(Transport, MioTest, ::testing::ValuesIn(kMioCases), CaseName{});

// --- Serial channel --------------------------------------------------------------------------

struct PortCase {
    const char* name;
    std::function<void()> scenario;
    Events expected;
    int openAfterwards;  // the fake's open port number at the end, 0 for none
};
CORVANE_PRINTS_NAME(PortCase)

class ModulePortTest : public ::testing::TestWithParam<PortCase> {
protected:
    void SetUp() override { freshPort(); }
    void TearDown() override { freshPort(); }
};

TEST_P(ModulePortTest, Sequence) {
    GetParam().scenario();
    EXPECT_EQ(fake::events(), GetParam().expected);
    EXPECT_EQ(fake::openPortNumber(), GetParam().openAfterwards);
    EXPECT_EQ(fake::openHandles(), GetParam().openAfterwards != 0 ? 1 : 0);
}

const PortCase kPortCases[] = {
    {"OpenConfiguresOnce",
     [] { result(ModulePort_open(4, 115200)); },
     {"open COM4", "config 115200", "# result 1"},
     4},
    {"ReopenClosesTheOldHandleFirst",
     [] {
         ModulePort_open(4, 9600);
         result(ModulePort_open(4, 115200));
     },
     {"open COM4", "config 9600", "close COM4", "open COM4", "config 115200", "# result 1"},
     4},
    {"OpenOfAnotherNumberClosesTheOpenPortFirst",
     [] {
         ModulePort_open(4, 9600);
         result(ModulePort_open(5, 9600));
         ModulePort_close(4);
     },
     {"open COM4", "config 9600", "close COM4", "open COM5", "config 9600", "# result 1"},
     5},
    {"NonPositiveNumbersLeaveAnOpenPortAlone",
     [] {
         ModulePort_open(4, 9600);
         result(ModulePort_open(0, 9600));
         result(ModulePort_open(-3, 9600));
     },
     {"open COM4", "config 9600", "# result 0", "# result 0"},
     4},
    {"CloseOfAnotherNumberDoesNothing",
     [] {
         ModulePort_open(4, 9600);
         ModulePort_close(3);
     },
     {"open COM4", "config 9600"},
     4},
    {"CloseWithNothingOpenDoesNothing", [] { ModulePort_close(4); }, {}, 0},
    {"CloseOfTheOpenNumber",
     [] {
         ModulePort_open(4, 9600);
         ModulePort_close(4);
     },
     {"open COM4", "config 9600", "close COM4"},
     0},
    {"MissingNodeFailsTheOpen",
     [] {
         fake::setSerialPresent(false);
         result(ModulePort_open(4, 9600));
     },
     {"open COM4 failed", "# result 0"},
     0},
    {"FailedConfigurationClosesTheHandle",
     [] {
         fake::setConfigureFails(true);
         result(ModulePort_open(4, 9600));
         std::uint8_t byte = 0x55;
         result(ModulePort_write(4, &byte, 1));
     },
     {"open COM4", "config 9600 failed", "close COM4", "# result 0", "# result 0"},
     0},
    {"SetBaudWithNothingOpenTouchesNothing",
     [] { result(SerialPortSetBaudRate_Ex(19200)); },
     {"# result 0"},
     0},
    {"SetBaudKeepsThePortOpen",
     [] {
         ModulePort_open(4, 9600);
         result(SerialPortSetBaudRate_Ex(19200));
     },
     {"open COM4", "config 9600", "config 19200", "# result 1"},
     4},
    {"FailedSetBaudClosesTheHandle",
     [] {
         ModulePort_open(4, 9600);
         fake::setConfigureFails(true);
         result(ModulePort_setBaud(4, 19200));
         fake::setConfigureFails(false);
         // No handle any more: nothing reaches the device, and the next open needs no close.
         std::uint8_t buffer[4] = {1, 2, 3, 4};
         result(ModulePort_write(4, buffer, 4));
         result(ModulePort_read(4, buffer, 4));
         result(ModulePort_setBaud(4, 9600));
         ModulePort_close(5);
         result(ModulePort_open(4, 115200));
     },
     {"open COM4", "config 9600", "config 19200 failed", "close COM4", "# result 0", "# result 0",
      "# result 0", "# result 0", "open COM4", "config 115200", "# result 1"},
     4},
    {"NoPortOpenReadAndWriteTouchNothing",
     [] {
         std::uint8_t buffer[4] = {};
         result(ModulePort_read(4, buffer, 4));
         result(ModulePort_write(4, buffer, 4));
     },
     {"# result 0", "# result 0"},
     0},
    {"ShortAndFailedWritesReportTheirCount",
     [] {
         ModulePort_open(4, 9600);
         const std::uint8_t buffer[4] = {1, 2, 3, 4};
         fake::setWriteResult(2);
         result(ModulePort_write(4, buffer, 4));
         fake::setWriteResult(-1);
         result(ModulePort_write(4, buffer, 4));
     },
     {"open COM4", "config 9600", "write 01 02", "# result 2", "write failed", "# result 0"},
     4},
};

INSTANTIATE_TEST_SUITE_P(Transport, ModulePortTest, ::testing::ValuesIn(kPortCases), CaseName{});

class SpeedTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    void SetUp() override { freshPort(); }
    void TearDown() override { freshPort(); }
};

TEST_P(SpeedTest, OpenAndSetBaudUseTheAcceptedSpeed) {
    const auto [asked, used] = GetParam();
    ASSERT_EQ(ModulePort_open(4, asked), 1);
    EXPECT_EQ(fake::baudRate(), used);
    ASSERT_EQ(ModulePort_open(4, 1200), 1);
    ASSERT_EQ(ModulePort_setBaud(4, asked), 1);
    EXPECT_EQ(fake::baudRate(), used);
}

INSTANTIATE_TEST_SUITE_P(
    Transport, SpeedTest,
    ::testing::Values(std::pair{1200, 1200}, std::pair{2400, 2400}, std::pair{4800, 4800},
                      std::pair{9600, 9600}, std::pair{14400, 14400}, std::pair{19200, 19200},
                      std::pair{28800, 28800}, std::pair{38400, 38400}, std::pair{57600, 57600},
                      std::pair{115200, 115200}, std::pair{300, 9600}, std::pair{230400, 9600},
                      std::pair{0, 9600}, std::pair{-9600, 9600}, std::pair{14401, 9600}));

TEST(ModulePortRead, RightAfterThePurgeReturnsNothing) {
    freshPort();
    fake::arriveIn(0, {1, 2, 3});
    ASSERT_EQ(ModulePort_open(4, 9600), 1);
    std::uint8_t buffer[8] = {};
    EXPECT_EQ(ModulePort_read(4, buffer, 8), 0);
    EXPECT_EQ(fake::bytesPending(), 0u);
    freshPort();
}

// --- Frame exchange ----------------------------------------------------------------------------

enum class Framing { kRf, kEm };

std::int32_t exchange(Framing framing, std::int32_t command, const Bytes& data,
                      std::uint8_t* answer, std::int32_t length = -1) {
    if (length < 0) {
        length = static_cast<std::int32_t>(data.size());
    }
    const std::uint8_t* p = data.empty() ? nullptr : data.data();
    return framing == Framing::kRf ? RfModule_transceive(4, command, p, length, answer)
                                   : EmReader_transceive(4, command, p, length, answer);
}

TEST(FrameBcc, XorOfTheHalfOpenRange) {
    const std::uint8_t bytes[] = {0xA5, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x03};
    EXPECT_EQ(Frame_bcc(bytes, 2, 7), 0x22);
    EXPECT_EQ(Frame_bcc(bytes, 0, 1), 0xA5);
    EXPECT_EQ(Frame_bcc(bytes, 3, 3), 0);
    EXPECT_EQ(Frame_bcc(bytes, 5, 2), 0);
}

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshPort();
        ASSERT_EQ(ModulePort_open(4, 115200), 1);
        fake::clearEvents();
    }
    void TearDown() override { freshPort(); }

    // The answer buffer with guards around it: the exchange must keep to its 256 bytes.
    struct Guarded {
        std::uint8_t before[16];
        std::uint8_t answer[kAnswerSize];
        std::uint8_t after[64];
    } buf{};

    void SetUpGuards() {
        std::memset(&buf, 0xEE, sizeof buf);
        std::memset(buf.answer, 0, sizeof buf.answer);
    }
    bool guardsIntact() const {
        for (std::uint8_t b : buf.before) {
            if (b != 0xEE) {
                return false;
            }
        }
        for (std::uint8_t b : buf.after) {
            if (b != 0xEE) {
                return false;
            }
        }
        return true;
    }
    Bytes kept(int count) const { return Bytes(buf.answer, buf.answer + count); }
};

struct RequestCase {
    const char* name;
    Framing framing;
    std::int32_t command;
    Bytes data;
    std::string written;
};
CORVANE_PRINTS_NAME(RequestCase)

class RequestFrameTest : public ExchangeTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestFrameTest, Written) {
    exchange(GetParam().framing, GetParam().command, GetParam().data, buf.answer);
    EXPECT_EQ(fake::events(), (Events{GetParam().written}));
}

const RequestCase kRequestCases[] = {
    {"RfNoData", Framing::kRf, 0x02, {}, "write A5 02 03 02 01 03"},
    {"RfOneByte", Framing::kRf, 0x11, {0x41}, "write A5 02 04 11 41 54 03"},
    {"RfRequestA", Framing::kRf, 0x40, {0x26}, "write A5 02 04 40 26 62 03"},
    {"RfCommandLowByte", Framing::kRf, 0x1FF, {}, "write A5 02 03 FF FC 03"},
    {"EmNoData", Framing::kEm, 0x10, {}, "write 02 03 10 13 03"},
    {"EmOther", Framing::kEm, 0x11, {}, "write 02 03 11 12 03"},
    {"EmTwoBytes", Framing::kEm, 0x20, {0x01, 0x02}, "write 02 05 20 01 02 26 03"},
};

INSTANTIATE_TEST_SUITE_P(Transport, RequestFrameTest, ::testing::ValuesIn(kRequestCases),
                         CaseName{});

struct AnswerCase {
    const char* name;
    Framing framing;
    std::vector<fake::Piece> pieces;  // timed from the write
    std::int32_t result;
    int keptCount;  // bytes expected at the front of the answer buffer
};
CORVANE_PRINTS_NAME(AnswerCase)

const Bytes kRfAnswer = {0xA5, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x03};
const Bytes kEmAnswer = {0x02, 0x09, 0x10, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x18, 0x03};

Bytes concat(const std::vector<fake::Piece>& pieces) {
    Bytes all;
    for (const auto& p : pieces) {
        all.insert(all.end(), p.bytes.begin(), p.bytes.end());
    }
    return all;
}

class AnswerTest : public ExchangeTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerTest, Result) {
    const AnswerCase& c = GetParam();
    SetUpGuards();
    fake::answerNextWrite(c.pieces);
    EXPECT_EQ(exchange(c.framing, 0x02, {}, buf.answer), c.result);
    Bytes expected = concat(c.pieces);
    expected.resize(static_cast<std::size_t>(c.keptCount));
    EXPECT_EQ(fake::hex(kept(c.keptCount)), fake::hex(expected));
    EXPECT_TRUE(guardsIntact());
}

const AnswerCase kAnswerCases[] = {
    {"RfAccepted", Framing::kRf, {{0, kRfAnswer}}, 9, 9},
    {"EmAccepted", Framing::kEm, {{0, kEmAnswer}}, 11, 11},
    {"EmStatusAnswer", Framing::kEm, {{0, {0x02, 0x04, 0x10, 0x01, 0x15, 0x03}}}, 6, 6},
    {"RfLateStart", Framing::kRf, {{437, kRfAnswer}}, 9, 9},
    {"RfJoinedAcrossPieces",
     Framing::kRf,
     {{3, {0xA5, 0x02, 0x06}}, {11, {0x02, 0x00, 0x12}}, {19, {0x34, 0x22, 0x03}}},
     9,
     9},
    {"EmJoinedAcrossPieces",
     Framing::kEm,
     {{0, {0x02, 0x09, 0x10, 0x00}}, {9, {0x01, 0x02, 0x03, 0x04, 0x05, 0x18, 0x03}}},
     11,
     11},
    {"RfCutByASilence",
     Framing::kRf,
     {{0, {0xA5, 0x02, 0x06, 0x02}}, {25, {0x00, 0x12, 0x34, 0x22, 0x03}}},
     -2,
     4},
    {"EmCutByASilence",
     Framing::kEm,
     {{0, {0x02, 0x09, 0x10, 0x00}}, {21, {0x01, 0x02, 0x03, 0x04, 0x05, 0x18, 0x03}}},
     -1,
     4},
    {"RfWrongSecondHeaderByte",
     Framing::kRf,
     {{0, {0xA5, 0x03, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x03}}},
     -1,
     9},
    {"RfWrongFirstHeaderByte",
     Framing::kRf,
     {{0, {0x00, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x03}}},
     -1,
     9},
    {"EmWrongHeader", Framing::kEm, {{0, {0x03, 0x04, 0x10, 0x01, 0x15, 0x03}}}, 0, 6},
    {"RfSingleByte", Framing::kRf, {{0, {0xA5}}}, -1, 1},
    {"EmSingleByte", Framing::kEm, {{0, {0x02}}}, 0, 1},
    {"RfHeaderOnly", Framing::kRf, {{0, {0xA5, 0x02}}}, -2, 2},
    {"RfWrongCheckByte",
     Framing::kRf,
     {{0, {0xA5, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x23, 0x03}}},
     -2,
     9},
    {"EmWrongCheckByte", Framing::kEm, {{0, {0x02, 0x04, 0x10, 0x01, 0x16, 0x03}}}, -1, 6},
    {"RfStrayByteAfterTheAnswer", Framing::kRf, {{0, kRfAnswer}, {5, {0xFF}}}, -2, 10},
    {"EmStrayByteAfterTheAnswer", Framing::kEm, {{0, kEmAnswer}, {5, {0xFF}}}, -1, 12},
    {"RfMissingEndByteAccepted",
     Framing::kRf,
     {{0, {0xA5, 0x02, 0x06, 0x02, 0x00, 0x12, 0x34, 0x22, 0x7E}}},
     9,
     9},
    {"EmMissingEndByteAccepted", Framing::kEm, {{0, {0x02, 0x04, 0x10, 0x01, 0x15, 0x00}}}, 6, 6},
    {"RfNoAnswer", Framing::kRf, {}, -1, 0},
    {"EmNoAnswer", Framing::kEm, {}, 0, 0},
    // The first byte is waited for one second from the write; later bytes are not.
    {"RfAnswerJustWithinTheSecond", Framing::kRf, {{999, kRfAnswer}}, 9, 9},
    {"RfAnswerAfterTheSecond", Framing::kRf, {{1000, kRfAnswer}}, -1, 0},
    {"RfPiecesJustUnderTenMillisecondsApart",
     Framing::kRf,
     {{0, {0xA5, 0x02, 0x06}}, {9, {0x02, 0x00, 0x12}}, {18, {0x34, 0x22, 0x03}}},
     9,
     9},
    {"RfCutByExactlyTenMilliseconds",
     Framing::kRf,
     {{0, {0xA5, 0x02, 0x06, 0x02}}, {10, {0x00, 0x12, 0x34, 0x22, 0x03}}},
     -2,
     4},
};

INSTANTIATE_TEST_SUITE_P(Transport, AnswerTest, ::testing::ValuesIn(kAnswerCases), CaseName{});

// The timing on the virtual clock: one second for a module that stays silent; the end 10 ms
// after the last byte, never earlier.
TEST_F(ExchangeTest, SilentModuleCostsOneSecond) {
    for (Framing framing : {Framing::kRf, Framing::kEm}) {
        fake::reset();
        ASSERT_EQ(ModulePort_open(4, 115200), 1);
        const std::int64_t start = fake::now();
        exchange(framing, 0x02, {}, buf.answer);
        EXPECT_EQ(fake::now() - start, 1000);
    }
}

TEST_F(ExchangeTest, AnswerEndsTenMillisecondsAfterItsLastByte) {
    struct Case {
        std::vector<fake::Piece> pieces;
        std::int64_t lastByteAt;
    } cases[] = {
        {{{0, kRfAnswer}}, 0},
        {{{37, kRfAnswer}}, 37},
        {{{3, {0xA5, 0x02, 0x06}}, {11, {0x02, 0x00, 0x12}}, {19, {0x34, 0x22, 0x03}}}, 19},
    };
    for (const Case& c : cases) {
        fake::reset();
        ASSERT_EQ(ModulePort_open(4, 115200), 1);
        fake::answerNextWrite(c.pieces);
        const std::int64_t start = fake::now();
        EXPECT_EQ(exchange(Framing::kRf, 0x02, {}, buf.answer), 9);
        EXPECT_EQ(fake::now() - start, c.lastByteAt + 10) << "last byte at " << c.lastByteAt;
    }
}

// A thread held up between an empty read and the clock finds the line silent by the clock
// alone; what has come meanwhile still belongs to the answer.
TEST_F(ExchangeTest, ThreadHeldUpAfterAnEmptyReadStillReadsWhatCame) {
    for (std::int64_t heldUpUs : {0, 12'000, 1'500'000}) {
        fake::reset();
        ASSERT_EQ(ModulePort_open(4, 115200), 1);
        fake::answerNextWrite({{0, Bytes(kRfAnswer.begin(), kRfAnswer.begin() + 3)},
                               {6, Bytes(kRfAnswer.begin() + 3, kRfAnswer.end())}});
        fake::holdUpAfterNextEmptyRead(heldUpUs);
        EXPECT_EQ(exchange(Framing::kRf, 0x02, {}, buf.answer), 9) << heldUpUs << " us";
    }
}

// LEN only shapes the wait: the pauses through the bytes it promises never join what a gap of
// 10 ms should end, never end the answer early, and an answer is still judged by what came.
Bytes rfWithLen(std::uint8_t len, const Bytes& body) {
    Bytes a(body.size() + 3);
    a[0] = 0xA5;
    a[1] = 0x02;
    a[2] = len;
    std::copy(body.begin(), body.end(), a.begin() + 3);
    a.push_back(static_cast<std::uint8_t>(Frame_bcc(a.data(), 2, static_cast<int>(a.size()))));
    a.push_back(0x03);
    return a;
}

struct PromiseCase {
    const char* name;
    std::int32_t baud;
    std::vector<fake::Piece> pieces;
    std::int32_t result;
    std::int64_t endsAt;  // virtual ms after the write
};
CORVANE_PRINTS_NAME(PromiseCase)

class PromiseTest : public ExchangeTest, public ::testing::WithParamInterface<PromiseCase> {};

TEST_P(PromiseTest, EndsTenMillisecondsAfterTheLastByte) {
    const PromiseCase& c = GetParam();
    ASSERT_EQ(ModulePort_setBaud(4, c.baud), 1);
    SetUpGuards();
    fake::answerNextWrite(c.pieces);
    const std::int64_t start = fake::now();
    EXPECT_EQ(exchange(Framing::kRf, 0x02, {}, buf.answer), c.result);
    EXPECT_EQ(fake::now() - start, c.endsAt);
    EXPECT_TRUE(guardsIntact());
}

const Bytes kLenSaysMore = rfWithLen(0x20, {0x02, 0x00, 0x12, 0x34});  // 9 of 35 bytes
const Bytes kLenSaysLess = rfWithLen(0x03, {0x02, 0x00, 0x12, 0x34});  // 9 bytes, 6 promised
const Bytes kLenSaysAll = rfWithLen(0xFF, Bytes(255, 0x00));           // 258 bytes promised

const PromiseCase kPromiseCases[] = {
    // At 9600 baud the first pause is 4 ms: the second piece comes during it.
    {"PieceDuringThePauseJoined",
     9600,
     {{0, {0xA5, 0x02, 0x06}}, {2, {0x02, 0x00, 0x12}}, {11, {0x34, 0x22, 0x03}}},
     9,
     21},
    {"PromiseLongerThanTenMillisecondsStillCutByASilence",
     9600,
     {{0, {0xA5, 0x02, 0xFF, 0x02}}, {10, {0x00, 0x12, 0x34, 0x22, 0x03}}},
     -2,
     10},
    {"PromiseLongerThanTenMillisecondsJoinsWhatComesSooner",
     9600,
     {{0, Bytes(kLenSaysAll.begin(), kLenSaysAll.begin() + 4)},
      {9, Bytes(kLenSaysAll.begin() + 4, kLenSaysAll.begin() + 200)},
      {18, Bytes(kLenSaysAll.begin() + 200, kLenSaysAll.begin() + 256)}},
     -2,  // 256 of 258 bytes kept: the check byte lies beyond them
     28},
    {"LenClaimsMoreThanComes", 115200, {{0, kLenSaysMore}}, 9, 10},
    {"LenClaimsMoreAndAStrayPieceAfterTheSilence",
     115200,
     {{0, kLenSaysMore}, {10, {0x11, 0x22}}},
     9,
     10},
    {"LenClaimsLessThanComes",
     115200,
     {{0, Bytes(kLenSaysLess.begin(), kLenSaysLess.begin() + 5)},
      {5, Bytes(kLenSaysLess.begin() + 5, kLenSaysLess.end())}},
     9,
     15},
    {"LenClaimsLessThenAStrayByte", 9600, {{0, kLenSaysLess}, {9, {0xFF}}}, -2, 19},
};

INSTANTIATE_TEST_SUITE_P(Transport, PromiseTest, ::testing::ValuesIn(kPromiseCases), CaseName{});

// An answer arriving byte by byte, as on a real line, is read in a few reads, not one per byte;
// its last byte is waited for, so the end still comes 10 ms after it.
TEST_F(ExchangeTest, StreamedAnswerIsReadInFewReads) {
    Bytes em = {0x02, 0x16, 0x10, 0x00};  // LEN at index 1
    em.insert(em.end(), 18, 0x5A);
    em.push_back(static_cast<std::uint8_t>(Frame_bcc(em.data(), 1, static_cast<int>(em.size()))));
    em.push_back(0x03);
    const struct {
        Framing framing;
        Bytes answer;
    } cases[] = {{Framing::kRf, rfWithLen(0x14, Bytes(18, 0x5A))}, {Framing::kEm, em}};
    for (const auto& c : cases) {
        fake::reset();
        ASSERT_EQ(ModulePort_open(4, 9600), 1);
        std::vector<fake::Piece> stream;
        for (std::size_t i = 0; i < c.answer.size(); ++i) {
            stream.push_back({static_cast<std::int64_t>(i), {c.answer[i]}});  // 1 ms each
        }
        fake::answerNextWrite(stream);
        const std::int64_t start = fake::nowMicroseconds();
        const auto size = static_cast<std::int32_t>(c.answer.size());
        EXPECT_EQ(exchange(c.framing, 0x02, {}, buf.answer), size);
        EXPECT_EQ(kept(size), c.answer);
        EXPECT_EQ(fake::nowMicroseconds() - start, (size - 1 + 10) * 1000);
        int nonEmptyReads = 0;
        for (const std::string& e : fake::events(fake::kReads)) {
            nonEmptyReads += e.rfind("read ", 0) == 0 && e != "read 0" ? 1 : 0;
        }
        EXPECT_LE(nonEmptyReads, 9) << size << " bytes";
    }
}

// Bytes left on the line by an answer that came too late are gone before the next request.
TEST_F(ExchangeTest, PurgeBeforeTheRequestDropsALateAnswer) {
    const Bytes stale = {0xA5, 0x02, 0x14, 0x46, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                         0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x00, 0x00, 0x03};
    for (Framing framing : {Framing::kRf, Framing::kEm}) {
        fake::reset();
        ASSERT_EQ(ModulePort_open(4, 115200), 1);
        fake::clearEvents();
        fake::arriveIn(0, stale);
        const Bytes own = framing == Framing::kRf ? kRfAnswer : kEmAnswer;
        fake::answerNextWrite({{2, own}});
        EXPECT_EQ(exchange(framing, 0x02, {}, buf.answer), static_cast<std::int32_t>(own.size()));
        EXPECT_EQ(kept(static_cast<int>(own.size())), own);
        const Events events = fake::events(fake::kPurges);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0], "purge");
        EXPECT_EQ(events[1].rfind("write ", 0), 0u) << "the purge comes right before the request";
    }
}

TEST_F(ExchangeTest, NothingWrittenReturnsZeroWithoutPolling) {
    for (Framing framing : {Framing::kRf, Framing::kEm}) {
        fake::setWriteResult(0);
        fake::answerNextWrite({{0, kRfAnswer}});
        EXPECT_EQ(exchange(framing, 0x02, {}, buf.answer), 0);
        EXPECT_EQ(fake::readCount(), 0);
        EXPECT_EQ(fake::now(), 0);
    }
    ModulePort_close(4);
    fake::reset();
    EXPECT_EQ(exchange(Framing::kRf, 0x02, {}, buf.answer), 0);
    EXPECT_EQ(exchange(Framing::kEm, 0x10, {}, buf.answer), 0);
    EXPECT_EQ(fake::events(fake::kAll), Events{});
}

TEST_F(ExchangeTest, ShortWriteIsNotAnError) {
    fake::setWriteResult(3);
    fake::setResponder([](const Bytes&) { return std::vector<fake::Piece>{{0, kRfAnswer}}; });
    EXPECT_EQ(exchange(Framing::kRf, 0x02, {}, buf.answer), 9);
    EXPECT_EQ(fake::events(), (Events{"write A5 02 03"}));
}

// --- Requests beyond the frame limits are never built ---------------------------------------

struct LimitCase {
    Framing framing;
    std::int32_t length;
    bool sent;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << (c.framing == Framing::kRf ? "RF " : "EM ") << c.length;
}

class RequestLimitTest : public ExchangeTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RequestLimitTest, LongestFrameIs255Bytes) {
    const LimitCase& c = GetParam();
    Bytes data(300, 0x5A);
    fake::answerNextWrite({{0, kRfAnswer}});
    const std::int32_t got = exchange(c.framing, 0x30, data, buf.answer, c.length);
    const auto writes = fake::serialWrites();
    if (!c.sent) {
        EXPECT_EQ(got, 0);
        EXPECT_TRUE(writes.empty());
        EXPECT_EQ(fake::readCount(), 0);
        return;
    }
    ASSERT_EQ(writes.size(), 1u);
    const Bytes& frame = writes[0];
    const int header = c.framing == Framing::kRf ? 2 : 1;
    ASSERT_EQ(frame.size(), static_cast<std::size_t>(c.length + header + 4));
    EXPECT_EQ(frame[static_cast<std::size_t>(header)], c.length + 3);
    EXPECT_EQ(frame[frame.size() - 2], Frame_bcc(frame.data(), header, c.length + header + 2));
    EXPECT_EQ(frame.back(), 0x03);
}

INSTANTIATE_TEST_SUITE_P(
    Transport, RequestLimitTest,
    ::testing::Values(LimitCase{Framing::kRf, 249, true}, LimitCase{Framing::kRf, 250, false},
                      LimitCase{Framing::kRf, -1, false}, LimitCase{Framing::kEm, 250, true},
                      LimitCase{Framing::kEm, 251, false}, LimitCase{Framing::kEm, -1, false},
                      LimitCase{Framing::kRf, 0x7FFFFFFF, false},
                      LimitCase{Framing::kEm, -0x7FFFFFFF - 1, false}));

TEST_F(ExchangeTest, DataMissingForItsLengthIsNotSent) {
    EXPECT_EQ(RfModule_transceive(4, 0x30, nullptr, 4, buf.answer), 0);
    EXPECT_EQ(EmReader_transceive(4, 0x30, nullptr, 4, buf.answer), 0);
    EXPECT_TRUE(fake::serialWrites().empty());
}

// --- Answers longer than the answer buffer ------------------------------------------------

Bytes validRfAnswer(int dataBytes) {
    Bytes a = {0xA5, 0x02, static_cast<std::uint8_t>(dataBytes + 4), 0x02, 0x00};
    for (int i = 0; i < dataBytes; ++i) {
        a.push_back(static_cast<std::uint8_t>(i * 7));
    }
    a.push_back(static_cast<std::uint8_t>(Frame_bcc(a.data(), 2, static_cast<int>(a.size()))));
    a.push_back(0x03);
    return a;
}

TEST_F(ExchangeTest, AnswerFillingTheBufferExactlyIsAccepted) {
    SetUpGuards();
    const Bytes answer = validRfAnswer(249);  // 256 bytes
    ASSERT_EQ(answer.size(), 256u);
    fake::answerNextWrite({{0, Bytes(answer.begin(), answer.begin() + 200)},
                           {5, Bytes(answer.begin() + 200, answer.end())}});
    EXPECT_EQ(exchange(Framing::kRf, 0x02, {}, buf.answer), 256);
    EXPECT_EQ(kept(256), answer);
    EXPECT_TRUE(guardsIntact());
}

TEST_F(ExchangeTest, ReadsAtMost255BytesAtATime) {
    // The longest answer arriving all at once still comes in two reads, the first one 255 bytes.
    SetUpGuards();
    const Bytes answer = validRfAnswer(249);
    fake::answerNextWrite({{0, answer}});
    EXPECT_EQ(exchange(Framing::kRf, 0x02, {}, buf.answer), 256);
    EXPECT_EQ(kept(256), answer);
    EXPECT_TRUE(guardsIntact());
    Events reads;
    for (const std::string& e : fake::events(fake::kReads)) {
        if (e.rfind("read ", 0) == 0) {
            reads.push_back(e);
        }
    }
    // After the short read the line is empty: the next step is the wait, not a read.
    EXPECT_EQ(reads, (Events{"read 255", "read 1"}));
}

struct OverlongCase {
    const char* name;
    Framing framing;
    std::vector<fake::Piece> pieces;
    std::int32_t result;
};
CORVANE_PRINTS_NAME(OverlongCase)

class OverlongAnswerTest : public ExchangeTest,
                           public ::testing::WithParamInterface<OverlongCase> {};

TEST_P(OverlongAnswerTest, KeepsTheBufferDrainsTheLineAndFails) {
    const OverlongCase& c = GetParam();
    SetUpGuards();
    fake::answerNextWrite(c.pieces);
    EXPECT_EQ(exchange(c.framing, 0x02, {}, buf.answer), c.result);
    EXPECT_TRUE(guardsIntact());
    Bytes all = concat(c.pieces);
    EXPECT_EQ(kept(kAnswerSize), Bytes(all.begin(), all.begin() + kAnswerSize));
    EXPECT_EQ(fake::bytesPending(), 0u) << "the excess is left for the next command";

    // The next command sees its own answer only.
    fake::answerNextWrite({{0, c.framing == Framing::kRf ? kRfAnswer : kEmAnswer}});
    EXPECT_EQ(exchange(c.framing, 0x02, {}, buf.answer), c.framing == Framing::kRf ? 9 : 11);
}

Bytes filler(std::size_t n, std::uint8_t first, std::uint8_t second) {
    Bytes b(n, 0x00);
    b[0] = first;
    b[1] = second;
    return b;
}

const OverlongCase kOverlongCases[] = {
    // 257 bytes: the second-last one kept would be a "check byte" of zeros that matches.
    {"RfOneByteTooMany", Framing::kRf, {{0, filler(257, 0xA5, 0x02)}}, -2},
    {"EmOneByteTooMany", Framing::kEm, {{0, filler(257, 0x02, 0x00)}}, -1},
    {"RfValidFrameFollowedByMore",
     Framing::kRf,
     {{0, validRfAnswer(249)}, {5, Bytes(100, 0x11)}, {14, Bytes(90, 0x22)}},
     -2},
    {"EmManyPieces",
     Framing::kEm,
     {{0, filler(200, 0x02, 0x10)},
      {9, Bytes(200, 0x33)},
      {18, Bytes(200, 0x44)},
      {27, Bytes(300, 0x55)}},
     -1},
};

INSTANTIATE_TEST_SUITE_P(Transport, OverlongAnswerTest, ::testing::ValuesIn(kOverlongCases),
                         CaseName{});

TEST_F(ExchangeTest, EndlessStreamIsLetGoAboutOneSecondAfterItsFirstByte) {
    SetUpGuards();
    std::vector<fake::Piece> stream;
    for (int t = 200; t < 5000; t += 5) {
        stream.push_back({t, {0xA5, 0x02, 0x00}});
    }
    fake::answerNextWrite(stream);
    const std::int64_t start = fake::now();
    EXPECT_EQ(exchange(Framing::kRf, 0x02, {}, buf.answer), -2);
    EXPECT_GE(fake::now() - start, 1200);
    EXPECT_LE(fake::now() - start, 1210);
    EXPECT_TRUE(guardsIntact());
}

}  // namespace
